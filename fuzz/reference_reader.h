// A plain model of how a text file reads line by line, written independently of the channel
// layer so that the fuzz targets can compare the two byte for byte. It holds the whole file in
// memory and applies the reading rules directly, one byte at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

inline constexpr size_t kLongestLine = 32766;

// What one readLine gives: the line, or the error it raises (62 past the end, 5 too long).
struct ModelLine {
  std::string text;
  int error = 0;
};

class ReferenceReader {
 public:
  // Nothing after the first byte 26 is ever delivered.
  explicit ReferenceReader(std::string_view file) : data_(file.substr(0, file.find('\x1a'))) {}

  bool atEnd() const { return at_ >= data_.size(); }
  size_t position() const { return at_; }
  std::string_view rest() const { return data_.substr(at_); }
  void skip(size_t count) { at_ += count; }

  // A CR ends the line and takes one directly following LF along; a CR whose nearest kept byte
  // before it in the line is an LF stays in the line; NULs vanish; an LF alone stays.
  ModelLine readLine() {
    ModelLine line;
    if (atEnd()) {
      line.error = 62;
      return line;
    }
    bool afterLineFeed = false;
    while (!atEnd()) {
      const char byte = data_[at_++];
      if (byte == '\0') continue;
      if (byte == '\r' && !afterLineFeed) {
        if (!atEnd() && data_[at_] == '\n') ++at_;
        break;
      }
      afterLineFeed = byte == '\n';
      line.text.push_back(byte);
    }
    if (line.text.size() > kLongestLine) {
      line.text.clear();
      line.error = 5;
    }
    return line;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

}  // namespace fuzz
