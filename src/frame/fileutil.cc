#include "frame/fileutil.h"

#include "platform/file.h"

namespace duduved {

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
  const size_t slash = name.rfind('/');
  const size_t part_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find('.', part_start);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + extension;
}

int64_t FileSizeBytes(const std::string& name) {
  const int64_t size = FileSize(name);
  return size < 0 ? 0 : size;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace duduved
