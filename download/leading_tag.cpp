/*
 * Turns the record's non-empty title, artist and comment into TIT2, TPE1 and COMM frames for the
 * tag library to update.
 */
#include "download/leading_tag.h"

#include <vector>

namespace modMain {

bool PutLeadingTag(const std::string& path, const mdlID3::ID3Tag& tag, std::error_code& error) {
  std::vector<mdlID3::FrameText> frames;
  if (!tag.Title.empty()) frames.push_back({"TIT2", tag.Title});
  if (!tag.Artist.empty()) frames.push_back({"TPE1", tag.Artist});
  if (!tag.Comment.empty()) frames.push_back({"COMM", tag.Comment});
  // An empty field adds no frame; the result and any error come straight from UpdateID3v2Tag.
  return mdlID3::UpdateID3v2Tag(path, frames, error);
}

}  // namespace modMain
