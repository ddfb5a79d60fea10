// The error and allocation routines, result and information files, base
// complements, quality weights, read names, quality regions and the overlap
// list rebuild.
#include "common.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "infile.h"
#include "outfile.h"
#include "output.h"
#include "outputs.h"

namespace vesk {

namespace {
// The information file while it is open: a failed run, whose file is not
// kept, shows its lines on standard error.
FILE *info_stream = nullptr;

// The lines of the information file echoed by a failed run: all of them up
// to twice kEchoedEnd, else the first and the last kEchoedEnd.
const long kEchoedEnd = 30;

// Copies the lines written to the information file so far to standard
// error, after a line naming it (allocating nothing: memory may have run
// out).
void echo_info() {
  // The stream is forgotten at once, so a second failure on the way out does not echo it again.
  FILE *fp = info_stream;
  info_stream = nullptr;
  if (!fp || std::fflush(fp) != 0) return;
  const char *tmp = vesk_out::temporary_name(fp);
  if (!tmp) return;  // written in place: the lines are there
  // A descriptor of its own leaves the position of the stream being written untouched.
  const int fd = open(tmp, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[4096];
  ssize_t n;
  long lines = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    for (ssize_t k = 0; k < n; ++k) lines += buf[k] == '\n';
  if (lines > 0) std::fprintf(stderr, "Lines of %s, which the failed run does not keep:\n", vesk_out::name_of(fp));
  const long skip_from = lines > 2 * kEchoedEnd ? kEchoedEnd : lines, skip_to = lines - kEchoedEnd;
  long line = 0;
  if (lseek(fd, 0, SEEK_SET) == 0) {
    // whole lines only: a write that failed may have left part of one
    while (line < lines && (n = read(fd, buf, sizeof buf)) > 0) {
      for (ssize_t k = 0; k < n && line < lines; ++k) {
        if (line < skip_from || line >= skip_to) std::fputc(buf[k], stderr);
        if (buf[k] != '\n') continue;
        // The note on skipped lines comes right after the last line of the first part; skip_from
        // equals lines when nothing is skipped, which suppresses it.
        if (++line == skip_from && skip_from < lines)
          std::fprintf(stderr, "(%ld more lines of the information file)\n", skip_to - skip_from);
      }
    }
  }
  close(fd);
}
}  // namespace

void keep_info_for_failure(FILE *infop) { info_stream = infop; }

// (exit flushes the information file)
void fatal(const char *msg) {
  // The message is printed as an argument, so a percent sign in a file name is not taken for a
  // conversion. The echo comes before the outputs are discarded because it reads the temporary
  // file.
  std::fprintf(stderr, "%s\n", msg);
  echo_info();
  vesk_out::discard_outputs();
  std::exit(1);
}

// fmt must hold exactly one %s, which arg fills.
void fatalf(const char *fmt, const char *arg) {
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n");
  echo_info();
  vesk_out::discard_outputs();
  std::exit(1);
}

// A closed descriptor 0, 1 or 2 would be handed to the next file opened, and messages meant for
// the terminal would land in that file. Holding the numbers prevents this.
void make_standard_descriptors_safe() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // read only: a write to standard output or error still fails
    const int held = open("/dev/null", O_RDONLY);
    // open returns the lowest free number, and the loop goes upwards, so any other result means
    // the slot could not be filled.
    if (held != fd) std::_Exit(1);  // nothing could be opened: nothing is written
  }
}

std::string user_name(uid_t uid) {
  // A user without an entry in the password database is shown by number.
  const struct passwd *pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

namespace {
// "Cannot open <name>: <the text of error>."
[[noreturn]] void cannot_open(const std::string &name, int error) {
  // An error of 0 means that no cause is known, so no system text is added.
  if (error == 0) fatalf("Cannot open %s.", name.c_str());
  fatal(("Cannot open " + name + ": " + std::strerror(error) + ".").c_str());
}

// Ends the run when the name may not be written as looked at.
void refuse_output(const std::string &name, const OutputPlace &p) {
  // Names the obstacle itself when the output name leads to it through a link, else says the name
  // is that thing.
  const std::string at = "Cannot open " + name + ": it " + (p.culprit == name ? "is " : "leads to " + p.culprit + ", ");
  switch (p.kind) {
    case OutputKind::kReplace:
    case OutputKind::kInPlace: return;
    case OutputKind::kForeignLink:
      // When the link is the name itself, the general message at the end describes it; the text
      // here is for a link met further along the way.
      if (p.culprit == name) break;
      fatal(("Cannot open " + name + ": it leads through " + p.culprit + ", a symbolic link of another user (" +
             user_name(p.owner) + ").")
                .c_str());
    case OutputKind::kForeign: break;
    case OutputKind::kFolder: fatal((at + "a folder.").c_str());
    case OutputKind::kSocket: fatal((at + "a socket.").c_str());
    case OutputKind::kFailed:
      cannot_open(name, p.error);
  }
  fatal((at + file_kind(p.type) + " of another user (" + user_name(p.owner) + ").").c_str());
}

// Looks at the name and ends the run when it may not be written.
OutputPlace checked_place(const std::string &name) {
  const size_t slash = name.rfind('/');
  // The slash stays in the folder name, so a name directly under the root gives "/" and not an
  // empty string.
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const long longest = vesk_out::longest_name(folder);
  // Only the part after the last slash counts towards the limit: dir/out is measured as 3 bytes.
  if (name.size() - (slash == std::string::npos ? 0 : slash + 1) > static_cast<size_t>(longest))
    fatal(("Cannot open " + name + ": its name is longer than " + std::to_string(longest) +
           " bytes, the longest name of a file there.")
              .c_str());
  const OutputPlace p = look_at_output(name);
  refuse_output(name, p);
  return p;
}

FILE *open_looked_at(const std::string &name, const OutputPlace &p) {
  FILE *fp = vesk_out::open_output(name, p);
  if (fp) return fp;
  // Opening a pipe for writing without waiting gives ENXIO when no process has it open for
  // reading, so this case gets a clearer message than the system text.
  if (errno == ENXIO && p.type == S_IFIFO) fatalf("Cannot open %s: no process reads from the pipe.", name.c_str());
  if (errno == EAGAIN) fatalf("Cannot open %s: it was replaced while being opened.", name.c_str());
  cannot_open(name, errno);
}
}  // namespace

FILE *open_output(const std::string &name) { return open_looked_at(name, checked_place(name)); }

// Opens the whole set of outputs for R. Files left from an earlier call are dropped first, then
// all names are checked, so a refused name ends the run before any new file is made.
void open_outputs(Assembly &a, const char *R) {
  for (FILE *&fp : a.results.files) {
    if (fp) vesk_out::drop_output(fp);
    fp = nullptr;
  }
  // every name is looked at before any file is made
  std::vector<OutputPlace> places;
  for (const std::string &name : output_names(a, R)) places.push_back(checked_place(name));
  for (const OutputNaming &n : kOutputNaming) {
    const std::string name = output_file_name(a, R, n.file);
    // Indexing by n.file requires output_names to list the names in the order of the OutputFile
    // values.
    const OutputPlace &p = places[n.file];
    // Without constraints no results file is opened and its slot stays null. An old one is marked
    // for removal at commit only if it is a regular file reached under its own name, not through a
    // link.
    if (n.file == kResultsFile && !a.inputs.con) {
      // an earlier run's results would sit beside results they do not belong to
      if (p.kind == OutputKind::kReplace && p.type == S_IFREG && p.target == name) vesk_out::remove_at_commit(name, p);
      continue;
    }
    a.results.files[n.file] = open_looked_at(name, p);
  }
  if (a.log.infop) vesk_out::drop_output(a.log.infop);
  a.log.info_name = output_file_name(a, R, kInfoFile);
  a.log.infop = a.results.files[kInfoFile];
  // The log now owns the stream; a pointer left here would be dropped a second time by the next
  // call.
  a.results.files[kInfoFile] = nullptr;
  keep_info_for_failure(a.log.infop);
}

// Hands the stream over to the caller and empties the slot. A file that was not opened beforehand,
// or was already taken, is opened now.
FILE *take_output(Assembly &a, const char *R, OutputFile file) {
  FILE *fp = a.results.files[file];
  a.results.files[file] = nullptr;
  return fp ? fp : open_output(output_file_name(a, R, file));
}

void refuse_outputs_on_inputs(const std::vector<InputIdentity> &inputs, const std::vector<std::string> &outputs) {
  struct stat st;
  for (const InputIdentity &in : inputs) {
    for (const std::string &out : outputs) {
      // Device and inode numbers identify the file, so an output that reaches an input by a link
      // or another spelling is caught too. An output that does not exist yet cannot match.
      if (stat(out.c_str(), &st) != 0 || st.st_dev != in.dev || st.st_ino != in.ino) continue;
      fatal(("Cannot open " + in.name + ": it is " + (out == in.name ? "" : "the same file as " + out + ", ") +
             "an output file of this run.")
                .c_str());
    }
  }
}

// An input that is there to be read: nullptr only when it is missing and
// `optional`.
static FILE *open_input_or_fail(const char *name, bool optional) {
  InputOpen how;
  FILE *fp = open_input(name, &how);
  // errno is saved before any other call can change it.
  const int error = errno;
  if (how == InputOpen::kNotRegular) fatalf("Cannot open %s: not a regular file.", name);
  if (how == InputOpen::kMissing && optional) return nullptr;
  // A missing file is always reported with the text for ENOENT, whatever errno holds.
  if (!fp) cannot_open(name, how == InputOpen::kMissing ? ENOENT : error);
  return fp;
}

FILE *ckopen_input(const char *name) { return open_input_or_fail(name, false); }

// The suffix is added to the full name of the reads file: reads.fa leads to reads.fa.qual and
// reads.fa.con.
const SideInput kSideInputs[2] = {{".qual", "file of quality values"}, {".con", "file of constraints"}};

// Returns null when no such file exists, and otherwise an open stream with its owner's name in
// *owner. A file of the wrong owner ends the run rather than being passed over.
FILE *open_side_input(const char *reads, const SideInput &side, std::string *owner) {
  const std::string name = std::string(reads) + side.suffix;
  struct stat st, rs;
  // lstat looks at a symbolic link itself, whose owner is judged separately from that of the file
  // it leads to.
  if (lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    cannot_open(name, errno);
  }
  const bool have_reads = stat(reads, &rs) == 0;
  const uid_t me = geteuid();
  // Ends the run through fatal, so the code after a call to it is not reached.
  auto refuse = [&](const char *kind, uid_t uid) {
    const std::string of = have_reads ? " (" + user_name(rs.st_uid) + ")" : "";
    fatal(("Cannot open " + name + ": it is " + kind + " of another user (" + user_name(uid) + "), found beside " +
           reads + " by its name. A " + side.what +
           " found by name is read only when it belongs to you or to the owner of " + reads + of +
           "; no option of vesk names it: to use it, make it a file of your own at that name.")
              .c_str());
  };
  // When the reads file cannot be examined, only the user's own files are accepted.
  auto allowed = [&](uid_t uid) { return uid == me || (have_reads && uid == rs.st_uid); };
  if (S_ISLNK(st.st_mode) && !allowed(st.st_uid)) refuse("a symbolic link", st.st_uid);
  FILE *fp = open_input_or_fail(name.c_str(), true);
  if (!fp) return nullptr;
  // The owner is taken from the open descriptor, so the check concerns the very file that will be
  // read even if the name has changed since lstat.
  if (fstat(fileno(fp), &st) != 0) cannot_open(name, errno);
  if (!allowed(st.st_uid)) {
    std::fclose(fp);
    refuse("a file", st.st_uid);
  }
  *owner = user_name(st.st_uid);
  return fp;
}

void reads_end_in_header(const char *fname, int64_t line) {
  fatal(("The file of reads " + std::string(fname) + " ends in the header of its last read (line " +
         std::to_string(line) + "): it may be cut short.")
            .c_str());
}

void nul_in_header(const char *fname, int64_t line) {
  fatal(("Line " + std::to_string(line) + " of " + fname + " holds byte 0x00 in a read's header.").c_str());
}

void cannot_write(const std::string &name, int error) {
  if (error == 0) fatalf("Cannot write %s.", name.c_str());
  fatal(("Cannot write " + name + ": " + std::strerror(error) + ".").c_str());
}

void cannot_read(const std::string &name, int error) {
  if (error == 0) fatalf("Cannot read %s.", name.c_str());
  fatal(("Cannot read " + name + ": " + std::strerror(error) + ".").c_str());
}

void close_output(FILE *fp) {
  // The name is fetched first because finish_output ends the life of the stream, and the error
  // message still needs it.
  const std::string name = vesk_out::output_name(fp);
  int error = 0;
  if (!vesk_out::finish_output(fp, &error)) cannot_write(name, error);
}

// Checks every pending name before any is committed, so a changed name ends the run while the old
// files are still in place.
void commit_outputs() {
  // each name is looked at again: a file planted since the start is not replaced
  for (const vesk_out::Pending &p : vesk_out::pending_outputs()) {
    const OutputPlace now = checked_place(p.name);
    if (now.kind != OutputKind::kReplace || now.target != p.target)
      fatalf("Cannot write %s: it was replaced while the run went on.", p.name.c_str());
  }
  std::string failed;
  int error = 0;
  if (!vesk_out::commit_outputs(&failed, &error)) cannot_write(failed, error);
}

void check_stream(FILE *fp, const std::string &name) {
  // Cleared so that a value left by some earlier call is not reported as the cause.
  errno = 0;
  if (std::fflush(fp) == 0 && !std::ferror(fp)) return;
  // The error flag of a stream stays set after a failed write while errno does not, so the cause
  // recorded for the stream is asked for first.
  int error = vesk_out::write_error(fp);
  if (!error) error = errno;
  // an earlier write failed: a write of nothing tells a descriptor not open for writing
  if (!error && write(fileno(fp), "", 0) < 0) error = errno;
  cannot_write(name, error);
}

void check_info(Assembly &a) { check_stream(a.log.infop, a.log.info_name); }

void close_info(Assembly &a) {
  FILE *fp = a.log.infop;
  // Both references to the stream are cleared before it is closed; if closing fails, the error
  // path must not print to it or flush it.
  a.log.infop = nullptr;
  keep_info_for_failure(nullptr);
  close_output(fp);
}

// Allocates nothing: memory has run out.
void ran_out_of_memory(Assembly &a) {
  const long allmem = static_cast<long>(a.log.allmem);
  if (FILE *infop = a.log.infop) {
    std::fprintf(infop, "The amount of space requested : %ld\n", allmem);
    std::fflush(infop);
  }
  std::fprintf(stderr, "Ran out of memory: %ld bytes requested.\n", allmem);
  echo_info();
  vesk_out::discard_outputs();
  std::exit(1);
}

// Returns zeroed memory, to be released with std::free, and never null: a failure ends the run.
void *ckalloc(Assembly &a, int64_t size) {
  a.log.allmem += size;
  void *p = nullptr;
  // A size that overflowed to a negative number or reaches 2^46 bytes is treated as out of memory.
  // A size of 0 asks for 1 byte, since calloc may return null for 0 and that would look like a
  // failure.
  if (size >= 0 && static_cast<uint64_t>(size) < (static_cast<uint64_t>(1) << 46))
    p = std::calloc(static_cast<size_t>(size > 0 ? size : 1), 1);
  if (!p) ran_out_of_memory(a);
  return p;
}

char complement(char c) {
  switch (c) {
    case 'A': return 'T';
    case 'T': return 'A';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'R': return 'Y';
    case 'Y': return 'R';
    case 'a': return 't';
    case 't': return 'a';
    case 'c': return 'g';
    case 'g': return 'c';
    case 'r': return 'y';
    case 'y': return 'r';
    default: return c;
  }
}

void MAKE(Assembly &a) {
  const int qualcutoff = a.opt.qualcutoff;
  if (qualcutoff < 0 || qualcutoff > 99) fatal("qualcutoff is not between 0 and 99");
  // Only quality above the cutoff carries weight: with a cutoff of 20, quality 35 weighs 15 and
  // quality 20 weighs 0.
  for (int i = 0; i < 100; ++i) a.scoring.weighttable[i] = i > qualcutoff ? i - qualcutoff : 0;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// dst needs room for n + 1 characters. Names are stored from index 1, and the copy stops at the
// first blank, at namelen or after n characters.
void Copyname(const Assembly &a, char *dst, int read, int n) {
  const Fragment &f = a.reads.segment[read];
  int k = 0;
  while (k < n && k < f.namelen && !is_blank(f.name[k + 1])) {
    dst[k] = f.name[k + 1];
    ++k;
  }
  dst[k] = '\0';
}

// Needs room for n + 2 characters, one of them for the strand sign.
void Copynameorient(const Assembly &a, char *dst, int read, int orient, int n) {
  Copyname(a, dst, read, n);
  std::strcat(dst, orient ? "+" : "-");
}

std::string log_name(const Assembly &a, int read) {
  char buf[64];
  Copyname(a, buf, read, 50);
  return buf;
}

std::string assembly_name(const Assembly &a, int read) {
  const Fragment &f = a.reads.segment[read];
  std::string s;
  for (int k = 1; k <= f.namelen && !is_blank(f.name[k]); ++k) s += f.name[k];
  return s;
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Skips leading white space and takes the next word without a length limit, as %s does, so the key
// can be compared with the names that parse_clip_line reads.
std::string read_key(const Assembly &a, int read) {
  const Fragment &f = a.reads.segment[read];
  int k = 1;
  while (k <= f.namelen && is_space(f.name[k])) ++k;
  std::string s;
  while (k <= f.namelen && !is_space(f.name[k])) s += f.name[k++];
  return s;
}

// Finds the stretch with the largest sum of quality minus qcut, by a running sum restarted
// whenever it falls below zero. Qualities 10, 30, 30, 5 with qcut 20 score -10, 10, 10, -15: the
// best sum, 20, covers bases 2 and 3, which is the result when over_len is below 2.
void CalClipWithQual(const Assembly &a, int32_t *left, int32_t *right, int qcut, int nflag) {
  const Reads &r = a.reads;
  for (int i = 0; i < r.seg_num; ++i) {
    const Fragment &f = r.segment[i];
    if (!r.istherequal) {
      left[i] = 1;
      right[i] = f.len;
      continue;
    }
    int start = f.len, end = 0, best = 0, sum = 0, reset = 0;
    for (int j = 1; j <= f.len; ++j) {
      // With nflag set an N counts against the region by its full quality, however high that is.
      int sc = (nflag && code_of(f.seq[j]) > 3) ? -f.qual[j] : f.qual[j] - qcut;
      sum += sc;
      if (sum > best) {
        best = sum;
        end = j;
        // start is the position before the first base of the stretch, so end - start is its length
        // and left is start + 1.
        start = reset;
      }
      if (sum < 0) {
        sum = 0;
        reset = j;
      }
    }
    if (end - start > a.opt.over_len) {
      left[i] = start + 1;
      right[i] = end;
    } else {
      // Left beyond right marks a read without a region longer than over_len; callers must expect
      // these bounds outside the read.
      left[i] = f.len + 1;
      right[i] = 0;
    }
  }
}

void MakeOverlapList2(Assembly &a) {
  Fragment *segment = a.reads.segment;
  const int seg_num = a.reads.seg_num;
  // All heads are cleared before any overlap is linked, since the second loop adds to the lists of
  // other reads. No overlap is freed here.
  for (int i = 0; i < seg_num; ++i) segment[i].blist = nullptr;
  for (int i = 0; i < seg_num; ++i) {
    for (Overlap *o = segment[i].alist; o; o = o->anext) {
      Fragment &b = segment[o->b];
      // The same node sits in two lists, through anext for one read and bnext for the other, and
      // nothing is copied. Adding at the front leaves the last overlap visited first in the list.
      o->bnext = b.blist;
      b.blist = o;
    }
  }
}

}  // namespace vesk
