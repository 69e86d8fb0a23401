// The projects opened or saved last, most recent first, kept in the user's state folder as one path
// a line, so that File → Open recent lists them in the next session too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Project {

constexpr std::size_t kRecentProjects = 10;

// The list's file in the state folder; empty when there is no state folder.
std::string RecentProjectsPath();

// The list as the file holds it; empty when there is no file or it cannot be read (the list is a
// convenience: losing it loses no work).
std::vector<std::string> ReadRecentProjects(const std::string& file);

// path first, each path once, at most kRecentProjects.
std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& path);
std::vector<std::string> WithoutRecent(std::vector<std::string> list, const std::string& path);

// Replaces the file atomically (the folder is created); raises std::runtime_error on failure.
void WriteRecentProjects(const std::string& file, const std::vector<std::string>& list);

} // namespace Project
