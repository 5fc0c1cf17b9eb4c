// What the engine shows, drawn into the window.
#pragma once

// Installs the window's FeedbackHooks for the engine.
void installWindowFeedback();
