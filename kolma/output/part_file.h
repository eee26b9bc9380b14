// A file written beside its final name (NAME.part) and given that name only
// when it is complete, so that no reader ever takes half a file for the
// whole one. A name that designates something other than a regular file (a
// device, a pipe) is written in place: renaming over it would replace it.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace kolma {

class PartFile {
public:
  PartFile();
  PartFile(const PartFile &) = delete;
  PartFile &operator=(const PartFile &) = delete;
  // A file that was opened and not committed is removed.
  ~PartFile();

  // Creates NAME.part (or opens NAME in place, see above) for writing;
  // false when it cannot be opened.
  bool open(const std::string &name);
  bool isOpen() const { return out_.is_open(); }
  std::ostream &stream() { return out_; }
  // Flushes and closes the file and renames it to its final name. False
  // when a write, the close or the rename failed; the part file is then
  // removed and nothing takes the final name.
  bool commit();
  // Closes and removes the part file, if one is open.
  void abandon();

private:
  std::string finalName_;
  std::string partName_;
  // Written in place: no part file, nothing to rename or remove.
  bool inPlace_ = false;
  std::unique_ptr<char[]> buffer_;
  std::ofstream out_;
};

} // namespace kolma
