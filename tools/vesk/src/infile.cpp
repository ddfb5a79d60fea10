// Input files: regular files only, checked before and after opening.
#include "infile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

FILE *open_input(const char *name, InputOpen *how) {
  struct stat st;
  if (stat(name, &st) != 0) {
    *how = errno == ENOENT || errno == ENOTDIR ? InputOpen::kMissing : InputOpen::kFailed;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *how = InputOpen::kNotRegular;
    return nullptr;
  }
  // Without blocking: the name may have become a pipe since the check.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *how = errno == ENOENT ? InputOpen::kMissing : InputOpen::kFailed;
    return nullptr;
  }
  const bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    close(fd);
    *how = stated ? InputOpen::kNotRegular : InputOpen::kFailed;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE *fp = fdopen(fd, "rb");
  if (!fp) {
    close(fd);
    *how = InputOpen::kFailed;
    return nullptr;
  }
  *how = InputOpen::kOpened;
  return fp;
}

}  // namespace vesk
