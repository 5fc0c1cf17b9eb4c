/*
 * Reads a folder completely, then sorts, because readdir promises no order; the two dot entries
 * are held apart and put in front, since names such as "!a" would sort before them.
 */
#include "common/directory_listing.h"

#include <dirent.h>

#include <algorithm>

bool listDirectory(const std::string& directory, std::vector<std::string>& names) {
  // Cleared before opening, so a failed call leaves an empty list.
  names.clear();
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> rest;
  bool dot = false, dotDot = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == ".") dot = true;
    else if (name == "..") dotDot = true;
    else rest.push_back(name);
  }
  closedir(dir);
  std::sort(rest.begin(), rest.end());  // std::string compares bytes as unsigned char
  if (dot) names.push_back(".");
  if (dotDot) names.push_back("..");
  names.insert(names.end(), rest.begin(), rest.end());
  return true;
}
