// Files read into memory, and the kept texts of a run's inputs.
#include "system/file_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "base/program_info.h"

namespace {

// Mapped files, for the bus-error handler: a file that shrinks while it is
// mapped faults on the pages past its new end. Slots are filled under
// mapped_mutex; the handler reads them without a lock (the start is
// published last and cleared first).
struct Mapped_range {
  std::atomic<const char *> start{nullptr};
  size_t span = 0;  // the size rounded up to whole pages
  char *name = nullptr;
};
enum { MAX_MAPPED = 256 };
Mapped_range mapped[MAX_MAPPED];
std::mutex mapped_mutex;

// The error text of a fault inside a mapped file. Async-signal-safe.
int explain_mapped_fault(const void *address, char *text, size_t room) {
  const char *a = static_cast<const char *>(address);
  for (Mapped_range &m : mapped) {
    const char *start = m.start.load(std::memory_order_acquire);
    if (!start || a < start || a >= start + m.span) continue;
    size_t at = 0;
    const char *name = m.name ? m.name : "";
    for (const char *part : {"File ", name, " was cut short while it was being read [FATAL:", PROGRAM, "]"})
      for (; *part && at + 1 < room; part++) text[at++] = *part;
    text[at] = '\0';
    return 1;
  }
  return 0;
}

// Records a mapping; 0 when every slot is taken (the file is then read).
int watch_mapping(const void *start, size_t size, const char *name) {
  std::lock_guard<std::mutex> lock(mapped_mutex);
  static bool connected = false;
  if (!connected) {
    connect_fault_explainer(explain_mapped_fault);
    connected = true;
  }
  for (Mapped_range &m : mapped)
    if (!m.start.load(std::memory_order_relaxed)) {
      free(m.name);
      m.name = strdup(name);
      const size_t page = (size_t)sysconf(_SC_PAGESIZE);
      m.span = (size + page - 1) / page * page;
      m.start.store(static_cast<const char *>(start), std::memory_order_release);
      return 1;
    }
  return 0;
}

void forget_mapping(const void *start) {
  std::lock_guard<std::mutex> lock(mapped_mutex);
  for (Mapped_range &m : mapped)
    if (m.start.load(std::memory_order_relaxed) == start) m.start.store(nullptr, std::memory_order_release);
}

void (*read_open_hook)(const char *name) = nullptr;

// What tells that a regular file changed: its size and modification time.
bool changed_since(const struct stat &before, const struct stat &now) {
  return before.st_size != now.st_size || before.st_mtim.tv_sec != now.st_mtim.tv_sec ||
         before.st_mtim.tv_nsec != now.st_mtim.tv_nsec;
}

[[noreturn]] void refuse_changed(const char *name) {
  printf_exit(EXIT_FAILURE, stderr, "File %s changed while it was being read [FATAL:%s]", name, PROGRAM);
  exit(EXIT_FAILURE);  // printf_exit returns only while the exit handler runs
}

}  // namespace

// The bytes of one file: a private read-only mapping, or a copy. A mapping
// keeps its file open, to tell whether the file changed under it.
struct File_bytes {
  void *map = nullptr;
  size_t size = 0;
  std::string own;
  bool opened = false;
  int fd = -1;
  struct stat at_open = {};
  std::string name;
  File_bytes() = default;
  File_bytes(const File_bytes &) = delete;
  File_bytes &operator=(const File_bytes &) = delete;
  ~File_bytes() {
    if (fd >= 0) close(fd);
    if (!map) return;
    forget_mapping(map);
    munmap(map, size);
  }
  // A mapped file read to its end by one of its users.
  void check_unchanged() const {
    struct stat now;
    if (map && fd >= 0 && fstat(fd, &now) == 0 && changed_since(at_open, now)) refuse_changed(name.c_str());
  }
  std::string_view view() const {
    return map ? std::string_view(static_cast<const char *>(map), size) : std::string_view(own);
  }
};

namespace {

std::shared_ptr<const File_bytes> read_bytes(const char *file) {
  auto b = std::make_shared<File_bytes>();
  const int fd = file ? open(file, O_RDONLY) : -1;
  if (fd < 0) return b;
  b->opened = true;
  // small files are copied: a mapping costs more than the copy to set up
  // and to release
  const off_t kMapFrom = 1 << 18;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && read_open_hook) read_open_hook(file);
  if (regular && st.st_size >= kMapFrom) {
    void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    struct stat now;
    if (p != MAP_FAILED && (fstat(fd, &now) != 0 || changed_since(st, now))) {
      munmap(p, (size_t)st.st_size);
      close(fd);
      refuse_changed(file);
    }
    if (p != MAP_FAILED && watch_mapping(p, (size_t)st.st_size, file)) {
      b->map = p;
      b->size = (size_t)st.st_size;
      b->fd = fd;
      b->at_open = st;
      b->name = file;
      return b;
    } else if (p != MAP_FAILED) {
      munmap(p, (size_t)st.st_size);
    }
  }
  // a small or special file, or one that cannot be mapped
  if (regular) b->own.reserve((size_t)st.st_size);
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) b->own.append(buf, (size_t)n);
  struct stat now;
  const bool changed =
      regular && (fstat(fd, &now) != 0 || changed_since(st, now) || (off_t)b->own.size() != st.st_size);
  close(fd);
  if (changed) refuse_changed(file);
  return b;
}

typedef std::pair<dev_t, ino_t> Identity;

struct Kept {
  off_t size = 0;
  struct timespec mtime = {0, 0}, ctime = {0, 0};
  int keeps = 0;
  std::shared_ptr<const File_bytes> bytes;
  std::string format;
  bool identified = false;
};

bool same_time(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void take_signature(Kept &k, const struct stat &st) {
  k.size = st.st_size;
  k.mtime = st.st_mtim;
  k.ctime = st.st_ctim;
}

std::mutex kept_mutex;
std::map<Identity, Kept> kept;
std::map<std::string, std::pair<Identity, int>> kept_names;  // name -> file, keeps under that name
// Pipes give their bytes once: each is read whole at its first use and kept
// for the life of the process.
std::map<Identity, Kept> pipes;

bool regular_file(const char *name, struct stat *st) { return name && stat(name, st) == 0 && S_ISREG(st->st_mode); }

// The kept entry of a file, emptied when the file changed since it was read;
// null when the file is not kept. A pipe is read (once) and always kept. The
// caller holds kept_mutex.
Kept *kept_entry(const char *name) {
  struct stat st;
  if (!name || stat(name, &st) != 0) return nullptr;
  if (S_ISFIFO(st.st_mode)) {
    Kept &k = pipes[{st.st_dev, st.st_ino}];
    if (!k.bytes) k.bytes = read_bytes(name);
    return &k;
  }
  if (kept.empty() || !S_ISREG(st.st_mode)) return nullptr;
  auto it = kept.find({st.st_dev, st.st_ino});
  if (it == kept.end()) return nullptr;
  Kept &k = it->second;
  if (k.size != st.st_size || !same_time(k.mtime, st.st_mtim) || !same_time(k.ctime, st.st_ctim)) {
    take_signature(k, st);
    k.bytes.reset();
    k.format.clear();
    k.identified = false;
  }
  return &k;
}

// The bytes of a kept file, read at the first call; null when not kept.
std::shared_ptr<const File_bytes> kept_bytes(const char *name) {
  Kept *k = kept_entry(name);
  if (!k) return nullptr;
  if (!k->bytes) k->bytes = read_bytes(name);
  return k->bytes;
}

// A stream over kept bytes (fopencookie). The open ones are listed: the
// stream lies in the C library's own memory, and a run that ends with one
// still open (a fatal error while reading) still holds its bytes there.
struct Text_reader {
  std::shared_ptr<const File_bytes> bytes;
  size_t at;
  Text_reader *prev, *next;
};
std::mutex readers_mutex;
Text_reader *open_readers = nullptr;

void list_reader(Text_reader *r) {
  std::lock_guard<std::mutex> lock(readers_mutex);
  r->prev = nullptr;
  r->next = open_readers;
  if (open_readers) open_readers->prev = r;
  open_readers = r;
}

void drop_reader(Text_reader *r) {
  {
    std::lock_guard<std::mutex> lock(readers_mutex);
    (r->prev ? r->prev->next : open_readers) = r->next;
    if (r->next) r->next->prev = r->prev;
  }
  delete r;
}

ssize_t text_reader_read(void *cookie, char *buf, size_t size) {
  auto *r = static_cast<Text_reader *>(cookie);
  const std::string_view v = r->bytes->view();
  const size_t n = r->at < v.size() ? std::min(size, v.size() - r->at) : 0;
  memcpy(buf, v.data() + r->at, n);
  r->at += n;
  return (ssize_t)n;
}

int text_reader_seek(void *cookie, off64_t *offset, int whence) {
  auto *r = static_cast<Text_reader *>(cookie);
  const off64_t size = (off64_t)r->bytes->view().size();
  const off64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (off64_t)r->at : size;
  const off64_t to = from + *offset;
  if (to < 0) return -1;
  r->at = (size_t)to;
  *offset = to;
  return 0;
}

int text_reader_close(void *cookie) {
  auto *r = static_cast<Text_reader *>(cookie);
  const std::shared_ptr<const File_bytes> bytes = r->bytes;
  drop_reader(r);
  bytes->check_unchanged();
  return 0;
}

// Streams of regular files opened for reading, with the file as it was then.
struct Read_stream {
  std::string name;
  struct stat at_open;
};
std::mutex streams_mutex;
std::map<FILE *, Read_stream> read_streams;

void drop_keep(const Identity &id, int n) {
  auto it = kept.find(id);
  if (it == kept.end()) return;
  it->second.keeps -= n;
  if (it->second.keeps <= 0) kept.erase(it);
}

}  // namespace

File_text::File_text(const char *file) {
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    bytes_ = kept_bytes(file);
  }
  if (!bytes_) bytes_ = read_bytes(file);
  opened_ = bytes_->opened;
  view_ = bytes_->view();
}

File_text::~File_text() {
  if (bytes_) bytes_->check_unchanged();
}

void File_text::normalise_line_ends_lf() {
  if (view_.find('\r') == std::string_view::npos) return;
  own_.assign(view_);
  normalise_line_ends(own_);
  view_ = own_;
}

void normalise_line_ends(std::string &text) {
  if (text.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') i++;
  }
  text.swap(out);
}

int keep_file_text(const char *name) {
  struct stat st;
  if (is_pipe(name)) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    return kept_entry(name) != nullptr;
  }
  if (!regular_file(name, &st)) return 0;
  std::lock_guard<std::mutex> lock(kept_mutex);
  const Identity id{st.st_dev, st.st_ino};
  auto found = kept.find(id);
  Kept &k = kept[id];
  if (found == kept.end()) take_signature(k, st);
  k.keeps++;
  auto &named = kept_names[name];
  if (named.second > 0 && named.first != id) drop_keep(named.first, named.second), named.second = 0;
  named.first = id;
  named.second++;
  return 1;
}

void forget_file_text(const char *name) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(kept_mutex);
  auto it = kept_names.find(name);
  if (it == kept_names.end()) return;
  drop_keep(it->second.first, 1);
  if (--it->second.second <= 0) kept_names.erase(it);
}

void forget_file_texts() {
  std::lock_guard<std::mutex> lock(kept_mutex);
  kept.clear();
  kept_names.clear();
}

int file_text_is_kept(const char *name) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  return kept_entry(name) != nullptr;
}

FILE *open_kept_text(const char *name) {
  std::shared_ptr<const File_bytes> b;
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    b = kept_bytes(name);
  }
  // an empty pipe gives an empty stream: opening it again could wait for a
  // writer forever
  if (!b || (b->view().empty() && !is_pipe(name))) return nullptr;
  // the stream holds the bytes until it is closed
  auto *r = new Text_reader{std::move(b), 0, nullptr, nullptr};
  list_reader(r);
  cookie_io_functions_t io = {text_reader_read, nullptr, text_reader_seek, text_reader_close};
  FILE *fp = fopencookie(r, "r", io);
  if (!fp) drop_reader(r);
  return fp;
}

int kept_text_format(const char *name, std::string *format) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  Kept *k = kept_entry(name);
  if (!k || !k->identified) return 0;
  *format = k->format;
  return 1;
}

void keep_text_format(const char *name, const std::string &format) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  if (Kept *k = kept_entry(name)) {
    k->format = format;
    k->identified = true;
  }
}

int is_pipe(const char *name) {
  struct stat st;
  return name && stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

void note_read_stream(FILE *fp, const char *name) {
  struct stat st;
  if (!fp || !name || fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return;
  {
    std::lock_guard<std::mutex> lock(streams_mutex);
    read_streams[fp] = Read_stream{name, st};
  }
  if (read_open_hook) read_open_hook(name);
}

void check_read_stream(FILE *fp) {
  Read_stream noted;
  {
    std::lock_guard<std::mutex> lock(streams_mutex);
    auto it = read_streams.find(fp);
    if (it == read_streams.end()) return;
    noted = it->second;
    read_streams.erase(it);
  }
  struct stat now;
  // a stream closed without vfclose may have left its address to another
  // file: only the file noted at the open is compared
  if (fstat(fileno(fp), &now) != 0 || now.st_dev != noted.at_open.st_dev || now.st_ino != noted.at_open.st_ino)
    return;
  if (changed_since(noted.at_open, now)) refuse_changed(noted.name.c_str());
}

void set_read_open_hook(void (*hook)(const char *name)) { read_open_hook = hook; }

Kept_file_text::Kept_file_text(const char *name) : name_(name ? name : ""), kept_(keep_file_text(name) != 0) {}

Kept_file_text::~Kept_file_text() {
  if (kept_) forget_file_text(name_.c_str());
}
