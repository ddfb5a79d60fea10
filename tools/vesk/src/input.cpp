// Command line, the reads file, the other inputs, the quality file, score
// matrices and work arrays.
#include "input.h"

#include "common.h"
#include "output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

// Everything goes to stderr, so standard output stays free of usage text. The bounds in the table
// are plain text, while the tests that enforce them stand in parse_options, so a changed limit has
// to be edited in both places.
void print_usage(const char *prog) {
  std::fprintf(stderr, "VESK version date: 2026-12-14; size of long: %d\n", static_cast<int>(sizeof(long)));
  std::fprintf(stderr, "Usage: %s File_of_reads [options]\n\n", prog);
  std::fprintf(stderr, "File_of_reads is a file of DNA reads in FASTA format\n\n");
  std::fprintf(stderr, "If the file of reads is named 'xyz', then\n");
  std::fprintf(stderr, "the file of quality values must be named 'xyz.qual',\n");
  std::fprintf(stderr, "and the file of constraints named 'xyz.con'.\n");
  std::fprintf(stderr, "Options (default values):\n");
  static const char *lines[] = {
      "  -a  N  specify band expansion size N > 10 (20)\n",
      "  -b  N  specify base quality cutoff for differences N > 15 (20)\n",
      "  -c  N  specify base quality cutoff for clipping N > 5 (12)\n",
      "  -d  N  specify max qscore sum at differences N > 20 (200)\n",
      "  -e  N  specify clearance between no. of diff N > 10 (30)\n",
      "  -f  N  specify max gap length in any overlap N > 1 (20)\n",
      "  -g  N  specify gap penalty factor N > 0 (6)\n",
      "  -h  N  specify max overhang percent length N > 2 (20)\n",
      "  -i  N  specify segment pair score cutoff N > 20 (40)\n",
      "  -j  N  specify chain score cutoff N > 30 (80)\n",
      "  -k  N  specify end clipping flag N >= 0 (1)\n",
      "  -m  N  specify match score factor N > 0 (2)\n",
      "  -n  N  specify mismatch score factor N < 0 (-5)\n",
      "  -o  N  specify overlap length cutoff > 15 (40)\n",
      "  -p  N  specify overlap percent identity cutoff N > 65 (90)\n",
      "  -r  N  specify reverse orientation value N >= 0 (1)\n",
      "  -s  N  specify overlap similarity score cutoff N > 250 (900)\n",
      "  -t  N  specify max number of word matches N > 30 (300)\n",
      "  -u  N  specify min number of constraints for correction N > 0 (3)\n",
      "  -v  N  specify min number of constraints for linking N > 0 (2)\n",
      "  -w  N  specify file name for clipping information (none)\n",
      "  -x  N  specify prefix string for output file names (vesk)\n",
      "         N follows the name of the file of reads: 'xyz.N.contigs', 'xyz.N.info', ...\n",
      "  -y  N  specify clipping range N > 5 (100)\n",
      "  -z  N  specify min no. of good reads at clip pos N > 0 (3)\n",
  };
  for (const char *l : lines) std::fputs(l, stderr);
}

// Past the longest read every overlap length cutoff acts alike; this one
// still adds to read positions without overflow.
static const int kLongestCutoff = 1 << 26;
// Alignment scores are int sums of these factors times weights along a read.
static const int kLargestFactor = 1000;

namespace {
// What each integer option sets, in the words of its messages.
const char *option_subject(char letter) {
  // Returns nullptr for -w and -x, whose values are not integers, and for any letter that is no
  // option. parse_options relies on that null to tell an unknown letter from a value out of range.
  switch (letter) {
    case 'a': return "band expansion size";
    case 'b': return "base quality cutoff for differences";
    case 'c': return "base quality cutoff for clipping";
    case 'd': return "max qscore sum at differences";
    case 'e': return "clearance between no. of diff";
    case 'f': return "max gap length in any overlap";
    case 'g': return "gap penalty factor";
    case 'h': return "overhang percent length";
    case 'i': return "segment pair score cutoff";
    case 'j': return "chain score cutoff";
    case 'k': return "end clipping flag";
    case 'm': return "match score factor";
    case 'n': return "mismatch score factor";
    case 'o': return "overlap length cutoff";
    case 'p': return "overlap percent identity cutoff";
    case 'r': return "reverse orientation";
    case 's': return "overlap similarity score cutoff";
    case 't': return "max number of word matches";
    case 'u': return "min number of constraints for correction";
    case 'v': return "min number of constraints for linking";
    case 'y': return "clipping range";
    case 'z': return "min no. of good reads at clip pos";
    default: return nullptr;
  }
}
}  // namespace

[[noreturn]] static void wrong_letter(const char *opt) {
  fatal(("Wrong option letter: " + std::string(opt) + " (the options are -a to -z, without -l and -q).").c_str());
}

// argv[1] is the reads file, so options start at index 2 and are taken strictly in pairs of letter
// and value. This is why a value may itself begin with a dash, as in "-n -5". Only the second
// character of the option is looked at, and a repeated option overwrites the earlier setting.
// Errors end the run, so the return value is 0 whenever the function returns.
int parse_options(Assembly &a, int argc, char **argv) {
  Options &o = a.opt;
  for (int k = 2; k < argc; k += 2) {
    const char *opt = argv[k];
    if (opt[0] != '-') fatal("Each option must begin with a dash (-)");
    char letter = opt[1];
    if (k + 1 >= argc) {
      std::string msg = std::string("A value is expected after the option ") + opt + ".";
      fatal(msg.c_str());
    }
    const char *val = argv[k + 1];
    if ((letter == 'w' || letter == 'x') && !*val)
      fatal(letter == 'x' ? "The value of -x is empty: a prefix for output file names is expected."
                          : "The value of -w is empty: a file name is expected.");
    int x = 0;
    // The number is read before the letter is judged. An unknown letter with a numeric value
    // therefore gets through to the switch and its default case, while one followed by text stops
    // here with the message about integers.
    if (letter != 'w' && letter != 'x') {
      // the value begins with an integer, as "%d" reads it, that fits an int
      char *end = nullptr;
      // strtol sets errno on overflow but does not clear it on success, so a value left by an
      // earlier call would look like a range error.
      errno = 0;
      long lv = std::strtol(val, &end, 10);
      // No digits were consumed. Text after the digits is accepted: "20abc" is read as 20.
      if (end == val) fatal("An integer value is expected for each option except -x and -w.");
      // Both tests are needed: where long is wider than int, a value such as 3000000000 is read
      // without ERANGE and only the comparison with INT_MAX stops it.
      if (errno == ERANGE || lv < INT_MIN || lv > INT_MAX) {
        const char *subject = option_subject(letter);
        if (!subject) wrong_letter(opt);
        std::string msg = std::string("Value for ") + subject + " is out of range";
        fatal(msg.c_str());
      }
      x = static_cast<int>(lv);
    }
    switch (letter) {
      case 'a': if (x <= 10) fatal("Value for band expansion size must be > 10"); o.halfbdwidth = std::min(x, kLongestCutoff); break;
      // The upper bound of 99 matches the largest quality value that ReadQual accepts.
      case 'b': if (x < 16 || x > 99) fatal("Value for base quality cutoff for differences is between 16 and 99"); o.qualcutoff = x; break;
      case 'c': if (x < 6 || x > 99) fatal("Value for base quality cutoff for clipping is between 6 and 99"); o.clipqual = x; break;
      case 'd': if (x <= 20) fatal("Value for max qscore sum at differences must be >= 20"); o.qualscorecutoff = x; break;
      case 'e': if (x <= 10) fatal("Value for clearance between no. of diff must be > 10"); o.clearance = x; break;
      case 'f': if (x <= 1) fatal("Value for max gap length in any overlap must be > 1"); o.gapmaxlencutoff = x; break;
      case 'g': if (x <= 0) fatal("Value for gap penalty factor must be > 0");
        if (x > kLargestFactor) fatal("Value for gap penalty factor must be <= 1000");
        o.gapfac = x; break;
      case 'h': if (x <= 2) fatal("Overhang percent length must be > 2"); o.simdifac = x; break;
      case 'i': if (x <= 20) fatal("Value for segment pair score cutoff must be > 20"); o.segprscorecut = x; break;
      case 'j': if (x <= 30) fatal("Value for chain score cutoff be must be > 30"); o.chainscorecut = x; break;
      case 'k': if (x < 0) fatal("Value for end clipping flag must be >= 0"); o.endclipflag = x; break;
      case 'm': if (x <= 0) fatal("Value for match score factor must be > 0");
        if (x > kLargestFactor) fatal("Value for match score factor must be <= 1000");
        o.match = x; break;
      // The factor keeps its sign, since build_matrix writes it into the matrix as it is and does
      // not negate it.
      case 'n': if (x >= 0) fatal("Value for mismatch score factor must be < 0");
        if (x < -kLargestFactor) fatal("Value for mismatch score factor must be >= -1000");
        o.mismatch = x; break;
      // Large values are clamped, not refused: 2000000000 becomes 67108864, which is 1 << 26.
      case 'o': if (x <= 15) fatal("Value for overlap length cutoff must be > 15"); o.over_len = std::min(x, kLongestCutoff); break;
      case 'p': if (x <= 65) fatal("Value for overlap percent identity cutoff must be > 65");
        if (x > 100) fatal("Value for overlap percent identity cutoff must be <= 100");
        // The percentage is stored as a fraction, so 90 becomes 0.90. Dividing by 100.0 rather
        // than 100 matters, as integer division would give 0 for values below 100.
        o.per_cent = static_cast<float>(x / 100.0); break;
      case 'r': if (x < 0) fatal("Value for reverse orientation must be >= 0"); o.revortoo = x; break;
      case 's': if (x <= 250) fatal("Value for overlap similarity score cutoff must be > 250"); o.cutoffscore = x; break;
      case 't': if (x <= 30) fatal("Value for max number of word matches must be > 30"); o.wordcountoff = x; break;
      case 'u': if (x <= 0) fatal("Value for min number of constraints for correction must be > 0"); o.minsat = x; break;
      case 'v': if (x <= 0) fatal("Value for min number of constraints for linking must be > 0"); o.minlinks = x; break;
      // The option keeps the pointer into argv, and open_inputs uses it later, so the argument
      // strings must stay alive and unchanged.
      case 'w': o.clipfilename = val; break;
      case 'x': o.fnprefix = val; break;
      case 'y': if (x <= 5) fatal("Value for clipping range must be > 5"); o.cliplength = x; break;
      case 'z': if (x <= 0) fatal("Value for min no. of good reads at clip pos must be > 0"); o.clipdepth = x; break;
      default:
        wrong_letter(opt);
    }
  }
  return 0;
}

// Longest read accepted: the work arrays hold 110 int32 per base.
static const int64_t kMaxReadLen = 1 << 24;

// Ends the run on a byte of line `line` that is no `what` ("a base letter").
[[noreturn]] static void not_a(const char *what, const char *fname, int64_t line, int c) {
  // The character tests of cctype are defined only for unsigned char values and EOF, so a plain
  // char with its high bit set has to be converted first.
  const unsigned char u = static_cast<unsigned char>(c);
  char shown[32];
  // Printable bytes are shown in quotes and others in hexadecimal, so a tab appears as "byte 0x09"
  // instead of vanishing in the message.
  if (std::isprint(u)) std::snprintf(shown, sizeof shown, "'%c'", u);
  else std::snprintf(shown, sizeof shown, "byte 0x%02X", u);
  std::string msg = "Line " + std::to_string(line) + " of " + fname + " holds " + shown + ", which is not " + what + ".";
  fatal(msg.c_str());
}

// Ends the run when two reads have the same name: the output could not tell
// them apart.
static void check_unique_names(const Assembly &a, const char *fname, const std::vector<int64_t> &header_lines) {
  // Maps each name to the index of the first read that has it.
  std::unordered_map<std::string, int> first;
  first.reserve(static_cast<size_t>(a.reads.seg_num));
  for (int i = 0; i < a.reads.seg_num; ++i) {
    // emplace leaves an existing entry alone, so on a repeated name seen.first still points to the
    // earlier read. Its index and i then pick both line numbers out of header_lines, which must
    // hold one entry per read in file order.
    auto seen = first.emplace(assembly_name(a, i), i);
    if (seen.second) continue;
    const std::string msg = "Two reads of " + std::string(fname) + " have the name \"" + seen.first->first +
                            "\" (lines " + std::to_string(header_lines[seen.first->second]) + " and " +
                            std::to_string(header_lines[i]) + ").";
    fatal(msg.c_str());
  }
}

namespace {
// First pass over the reads file: its bytes and the '>' that open a line.
void count_records(FILE *fp, int64_t *nbytes, int64_t *nreads) {
  char buf[1 << 16];
  // Starting as if after a line end lets a '>' in the very first byte count as a header. The
  // variable lives outside the loop so that a line end closing one buffer is still known at the
  // start of the next.
  int prev = '\n';
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      // A '>' in the middle of a header line is part of the text and is not counted.
      if (buf[i] == '>' && (prev == '\n' || prev == '\r')) ++*nreads;
      prev = static_cast<unsigned char>(buf[i]);
    }
    *nbytes += static_cast<int64_t>(got);
  }
}
}  // namespace

// Works in two passes: count_records sizes the buffers, then each byte is copied forward into
// readsbuf and its complement backward into rreadsbuf. Line ends are dropped, so each read lies in
// one piece in both. Filling the second buffer from its end is what turns the complements into
// reverse complements without another pass. Bases are numbered from 1 through seq and rseq.
void read_reads(Assembly &a, const char *fname) {
  Reads &rd = a.reads;
  FILE *fp = ckopen_input(fname);
  int64_t nbytes = 0, nreads = 0;
  count_records(fp, &nbytes, &nreads);
  if (nreads == 0) fatalf("No read in FASTA format is found in %s.", fname);
  // Read indices are kept in int, and this bound leaves room for twice the number of reads.
  if (nreads > INT32_MAX / 2) fatalf("Too many reads in %s.", fname);
  int64_t size = nbytes + 3 + 20 * nreads;
  rd.bufsize_reads = size;
  rd.readsbuf = ckalloc_n<char>(a, size);
  rd.rreadsbuf = ckalloc_n<char>(a, size);
  a.log.allmem += nreads * static_cast<int64_t>(sizeof(Fragment));  // counted first, as ckalloc does
  rd.segment = new Fragment[static_cast<size_t>(nreads)];
  std::rewind(fp);

  Fragment *segment = rd.segment;
  char *F = rd.readsbuf, *Rv = rd.rreadsbuf;
  int64_t fpos = 1, rpos = size - 1;
  int64_t gtpos = 0, seqstart = 0;
  bool inheader = false;
  int cur = -1;
  int prev = '\n';
  // Completes read cur, so it must run before cur is advanced. The length arrives as 64 bits and
  // is checked before it is narrowed to int32.
  auto close_read = [&](int64_t length) {
    if (length > kMaxReadLen) fatalf("A read is too long in %s.", fname);
    Fragment &f = segment[cur];
    f.len = static_cast<int32_t>(length);
    f.errrate = ckalloc_n<float>(a, f.len + 1);
    for (int k = 1; k <= f.len; ++k) f.errrate[k] = 1.0f;
    // rpos is the slot of the '>' that follows the read, so rseq[1] is the complement of the last
    // base. For the bases ACG, rseq[1..3] reads CGT.
    f.rseq = &Rv[rpos];
    if (f.len > rd.maxreadlen) rd.maxreadlen = f.len;
  };
  auto end_header = [&]() {
    // gtpos is the index of '>' and fpos the next free slot. For ">r1" at indices 1 to 3, fpos is
    // 4, so namelen is 2, name[1..2] is "r1", seq points to index 3, and seq[1] will be the first
    // base.
    Fragment &f = segment[cur];
    f.namelen = static_cast<int32_t>(fpos - 1 - gtpos);
    f.seq = &F[fpos - 1];
    seqstart = fpos;
  };
  // A carriage return ends a line like a line feed (CR LF counts once).
  bool after_cr = false;
  int64_t line = 1;
  std::vector<int64_t> header_lines;
  char buf[1 << 16];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      char c = buf[i];
      // The line was already ended by the carriage return. The flag outlives the buffer, so a CR
      // LF pair split between two freads is still counted once.
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (c == '\n' || c == '\r') {
        if (inheader) {
          end_header();
          inheader = false;
        }
        // Both kinds of line end are stored as a line feed, so the test for an opening '>' needs
        // only one comparison.
        prev = '\n';
        ++line;
        continue;
      }
      const bool opens = c == '>' && prev == '\n';
      // Bytes before the first header are not checked, and header text may hold other characters.
      // Between headers only letters pass, so blanks, digits and gap signs within the bases end
      // the run.
      if (cur >= 0 && !inheader && !opens && !std::isalpha(static_cast<unsigned char>(c)))
        not_a("a base letter", fname, line, c);
      // A NUL among the bases has already failed the letter test, so one that arrives here is in a
      // header or before the first read. In the latter case it is skipped.
      if (c == '\0') {
        if (inheader) nul_in_header(fname, line);
        continue;
      }
      // The buffers were sized by the first pass. If the file has grown since then, this stops the
      // copy before either index leaves its buffer.
      if (fpos >= size - 1 || rpos <= 1) fatalf("File of reads changed while being read: %s", fname);
      F[fpos] = c;
      Rv[rpos] = complement(c);
      if (opens) {
        // fpos is still the slot of the new '>', so the difference is exactly the number of bases
        // of the read before it.
        if (cur >= 0) close_read(fpos - seqstart);
        ++cur;
        if (cur >= nreads) fatalf("File of reads changed while being read: %s", fname);
        Fragment &f = segment[cur];
        f.name = &F[fpos];
        header_lines.push_back(line);
        gtpos = fpos;
        inheader = true;
      }
      ++fpos;
      --rpos;
      prev = static_cast<unsigned char>(c);
    }
  }
  std::fclose(fp);
  if (cur < 0) fatalf("No read in FASTA format is found in %s.", fname);
  // Refuses a last record whose header has no line end or is followed by no base. An empty read
  // earlier in the file is accepted with length 0.
  if (inheader || fpos == seqstart) reads_end_in_header(fname, header_lines.back());
  // The last read has no following header to fill the slot before its reverse complement, so the
  // mark is written here, and close_read then points rseq at it.
  Rv[rpos] = '>';
  close_read(fpos - seqstart);
  // Must be set before the check of names, which loops up to seg_num.
  rd.seg_num = cur + 1;
  check_unique_names(a, fname, header_lines);
}

namespace {
// The quality file, read byte by byte, with the number of the line read (a
// carriage return ends a line like a line feed; CR LF counts once).
struct QualText {
  FILE *fp;
  std::string name;
  int64_t line = 1;
  // The previous byte, kept so that the line feed of a CR LF pair does not advance the line number
  // again.
  int last = 0;
  int get() {
    const int c = std::getc(fp);
    if (c == '\r' || (c == '\n' && last != '\r')) ++line;
    last = c;
    return c;
  }
  // puts back a byte that ends no line
  void unget(int c) {
    // A line end must not be put back, because get would count its line a second time.
    if (c != EOF) std::ungetc(c, fp);
    last = 0;
  }
  // a value at the very end, without a line end, may have lost digits
  [[noreturn]] void cut() const {
    fatal(("The file of quality values " + name + " ends at line " + std::to_string(line) +
           " without a line end: it may be cut short.")
              .c_str());
  }
};

bool is_space(int c) { return c != EOF && std::isspace(c); }
bool is_digit(int c) { return c != EOF && std::isdigit(c); }

// Reads one integer as "%d" would, with a bounded number of digits, and
// the white space after it. False when the record has no more values (the
// next record or the end of the file follows); a byte that is part of no
// value, or a value cut by the end of the file, ends the run.
bool read_int(QualText &t, int &out) {
  // Line ends count as white space here, so the values of one read may be spread over several
  // lines.
  int c;
  do c = t.get();
  while (is_space(c));
  // The '>' is put back because ReadQual searches for it to find the next record.
  if (c == EOF || c == '>') {
    t.unget(c);
    return false;
  }
  // Holds the sign character itself, so that a sign without digits can be shown in the error
  // message.
  int sign = 0;
  if (c == '-' || c == '+') {
    sign = c;
    c = t.get();
  }
  if (!is_digit(c)) {
    if (c == EOF) t.cut();
    not_a("a quality value", t.name.c_str(), t.line, sign ? sign : c);
  }
  long val = 0;
  while (is_digit(c)) {
    // Digits beyond the seventh significant one are consumed but not added: 12345678 yields
    // 1234567. This prevents overflow, and the result is still far outside the range of 0 to 99
    // that ReadQual enforces.
    if (val < 1000000) val = val * 10 + (c - '0');
    c = t.get();
  }
  if (c == EOF) t.cut();
  // A '>' directly after the digits ends the value and is kept for the next record; a single white
  // space byte is consumed.
  if (c == '>') t.unget(c);
  else if (!is_space(c)) not_a("a quality value", t.name.c_str(), t.line, c);
  out = static_cast<int>(sign == '-' ? -val : val);
  return true;
}

// True when the quality record read so far goes on with more values (a
// number before the next record or the end of the file); a byte that is
// part of no value ends the run.
bool more_values(QualText &t) {
  int c;
  do c = t.get();
  while (is_space(c));
  // Only looks ahead: the byte goes back before it is judged, so the caller finds the next record
  // or value untouched.
  t.unget(c);
  if (c == EOF || c == '>') return false;
  if (c == '-' || c == '+' || is_digit(c)) return true;
  not_a("a quality value", t.name.c_str(), t.line, c);
}

// The name of the quality record whose '>' was just read.
std::string record_name(FILE *fp) {
  // Reads the stream directly, without QualText, so the line number is not advanced. ReadQual
  // calls it only for its last message.
  std::string name;
  for (int c; (c = std::getc(fp)) != EOF && c != ' ' && c != '\n' && c != '\r';) name += static_cast<char>(c);
  return name;
}

}  // namespace

// All inputs are opened and identified before open_outputs runs, so an output name that refers to
// an input is refused first. Keep this order.
void open_inputs(Assembly &a, const char *fname) {
  InputFiles &in = a.inputs;
  // The names are held in local strings because the table of opened files below stores pointers to
  // their characters.
  const std::string qname = std::string(fname) + kSideInputs[0].suffix;
  const std::string cname = std::string(fname) + kSideInputs[1].suffix;
  in.qual = open_side_input(fname, kSideInputs[0], &in.qual_owner);
  in.con = open_side_input(fname, kSideInputs[1], &in.con_owner);
  if (a.opt.clipfilename) in.clip = ckopen_input(a.opt.clipfilename);
  std::vector<InputIdentity> inputs;
  struct stat st;
  // Device and inode identify a file under whatever name or link it is reached. The reads file has
  // no open stream here, so it is looked up by name, while the others are asked through their
  // descriptors.
  if (stat(fname, &st) == 0) inputs.push_back({fname, st.st_dev, st.st_ino});
  const std::pair<FILE *, const char *> opened[] = {
      {in.qual, qname.c_str()}, {in.con, cname.c_str()}, {in.clip, a.opt.clipfilename}};
  for (const auto &o : opened)
    if (o.first && fstat(fileno(o.first), &st) == 0) inputs.push_back({o.second, st.st_dev, st.st_ino});
  refuse_outputs_on_inputs(inputs, output_names(a, fname));
  open_outputs(a, fname);
}

// Gives each read its quality arrays qual and rqual, indexed 0 to len + 1, so the reads must be
// loaded first. Records must come in the order of the reads and carry the same names. Returns 1
// when a quality file was read, and 0 when there was none and each entry was set to 10.
int ReadQual(Assembly &a, const char *fname) {
  if (!a.log.infop) {
    a.log.info_name = output_file_name(a, fname, kInfoFile);
    a.log.infop = take_output(a, fname, kInfoFile);
    keep_info_for_failure(a.log.infop);
  }
  Fragment *segment = a.reads.segment;
  const int seg_num = a.reads.seg_num;
  FILE *fp = a.inputs.qual;
  // The stream is taken over from the record, which must not keep a pointer to it once it is
  // closed below.
  a.inputs.qual = nullptr;
  if (!fp) {
    for (int i = 0; i < seg_num; ++i) {
      Fragment &f = segment[i];
      f.qual = ckalloc_n<int32_t>(a, f.len + 2);
      f.rqual = ckalloc_n<int32_t>(a, f.len + 2);
      for (int k = 0; k <= f.len + 1; ++k) f.qual[k] = f.rqual[k] = 10;
    }
    std::fprintf(a.log.infop, "No file of quality values (.qual) is found\n");
    return 0;
  }
  QualText t{fp, std::string(fname) + kSideInputs[0].suffix};
  // Limits the messages: with 23 such reads, 20 are named and the last line reports 3 more.
  const int kShownLonger = 20;
  int longer = 0;  // reads whose quality record has more values
  for (int i = 0; i < seg_num; ++i) {
    Fragment &f = segment[i];
    std::string header(f.name + 1, static_cast<size_t>(f.namelen));
    int c;
    // Also skips what is left of the previous record, so surplus values there are passed over
    // without being checked.
    while ((c = t.get()) != EOF && c != '>') {
    }
    if (c == EOF)
      fatal(("File of quality values is short or wrong in format: " + t.name + " holds no record for read " +
             assembly_name(a, i) + " (read " + std::to_string(i + 1) + " of " + std::to_string(seg_num) +
             ") nor for any read after it.")
                .c_str());
    // compare the record's name with the read's name
    int k = 1;
    bool same = true;
    // Compares names up to the first space, and both must end together. A read "r1 sample" fits
    // the record "r1", but "r10" does not, because the read's name ends while the record's goes
    // on.
    while (true) {
      c = t.get();
      bool qend = (c == EOF || c == ' ' || c == '\n' || c == '\r');
      bool rend = (k > f.namelen || f.name[k] == ' ');
      if (qend || rend) {
        same = same && qend && rend;
        break;
      }
      if (c != f.name[k]) same = false;
      ++k;
    }
    if (!same) fatalf("Seq name and its .qual name are different for fragment: %s\n", header.c_str());
    while (c != EOF && c != '\n' && c != '\r') c = t.get();
    f.qual = ckalloc_n<int32_t>(a, f.len + 2);
    f.rqual = ckalloc_n<int32_t>(a, f.len + 2);
    for (int j = 1; j <= f.len; ++j) {
      int x;
      if (!read_int(t, x))
        fatal(("Short of quality values for fragment: " + header + "\n(" + std::to_string(j - 1) + " values in " +
               t.name + " for its " + std::to_string(f.len) + " bases: give every base a value, or move " + t.name +
               " away to assemble without quality values.)\n")
                  .c_str());
      if (x < 0 || x > 99) fatalf("Quality values not between 0 and 99 for fragment: %s\n", header.c_str());
      // Values 0 to 3 and 98 are all stored as 4, while 99 is kept, so no stored value is below 4.
      if (x <= 3 || x == 98) x = 4;
      f.qual[j] = x;
    }
    // values past the read's length are not read: said, as they may belong to another read
    if (more_values(t) && ++longer <= kShownLonger)
      std::fprintf(stderr, "More quality values than bases for fragment: %s (only the first %d are read)\n",
                   header.c_str(), f.len);
    // The two border entries repeat the nearest base's quality, so a look one step past either end
    // finds a plausible value. A read without bases gets 10, as it has no neighbour to copy.
    f.qual[0] = f.len > 0 ? f.qual[1] : 10;
    f.qual[f.len + 1] = f.len > 0 ? f.qual[f.len] : 10;
    // Mirrors the array to match rseq. Values 20 30 40 give qual 20 20 30 40 40 and rqual 40 40 30
    // 20 20.
    for (int j = 0; j <= f.len + 1; ++j) f.rqual[j] = f.qual[f.len + 1 - j];
  }
  if (longer > kShownLonger)
    std::fprintf(stderr, "%d more fragments with more quality values than bases\n", longer - kShownLonger);
  // Surplus records only cause a message, whereas a missing record ends the run above.
  int c;
  while ((c = std::getc(fp)) != EOF && c != '>') {
  }
  if (c == '>')
    std::fprintf(stderr, "File of quality values has more records than the file of reads, from: %s (not read)\n",
                 record_name(fp).c_str());
  std::fclose(fp);
  std::fprintf(a.log.infop, "File of quality values read: %s (of %s)\n", t.name.c_str(), a.inputs.qual_owner.c_str());
  return 1;
}

// Fills the table in steps where later writes override earlier ones, so their order matters. Rows
// and columns are character codes, and only codes below 128 may be used as indices. With factors 2
// and -5, A against a scores 2, A against C scores -5, and N against N scores -5.
void build_matrix(const Options &opt, int mat[128][128], bool overlap) {
  const int match = opt.match, mismatch = opt.mismatch;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) mat[x][y] = x == y ? match : mismatch;
  for (int x = 0; x < 128; ++x) mat[x]['-'] = mat['-'][x] = -1;
  // Must follow the loop that sets the gap row and column, which leaves -1 in this cell.
  mat['-']['-'] = 0;
  const char *up = "ACGT", *lo = "acgt";
  // Makes the four bases match regardless of case. Other letters match only themselves, through
  // the diagonal.
  for (int k = 0; k < 4; ++k) {
    int a = up[k], b = lo[k];
    mat[a][a] = mat[a][b] = mat[b][a] = mat[b][b] = match;
  }
  // Takes back the match that the diagonal gave these letters, so that runs of X or N cannot build
  // up a score.
  mat['X']['X'] = mat['x']['x'] = mat['N']['N'] = mat['n']['n'] = mismatch;
  // R scores half a match against A, G and R, and Y against C, T and Y, in either case. This
  // replaces the full match on the diagonal. The halving is integer division: a factor of 2 gives
  // 1, and a factor of 1 gives 0.
  if (overlap) {
    const char *rs = "RrAaGg";
    const char *ys = "YyCcTt";
    for (char r : std::string("Rr"))
      for (char o : std::string(rs)) mat[(int)r][(int)o] = mat[(int)o][(int)r] = match / 2;
    for (char y : std::string("Yy"))
      for (char o : std::string(ys)) mat[(int)y][(int)o] = mat[(int)o][(int)y] = match / 2;
  }
}

// Sizes the alignment arrays for length L. It may be called again with another L, but old contents
// are lost and pointers taken from the arrays become invalid.
void INIT(Assembly &a, int L) {
  WorkArrays &w = a.work;
  // L is widened first so that the product is computed in 64 bits. For L = 1000, n is 55023 and
  // maxlen 55020, so the arrays have three elements more than maxlen states.
  int64_t n = 55 * static_cast<int64_t>(L) + 23;
  w.varlen = 5 * static_cast<int64_t>(L) + 10;
  w.maxlen = 55 * static_cast<int64_t>(L) + 20;
  // Old arrays are released before the new ones are requested, so both sets are not held at once.
  // On the first call the pointers must be null, which free accepts.
  for (int32_t **p : {&w.CC, &w.DD, &w.RR, &w.SS, &w.at5, &w.at3, &w.bt5, &w.bt3, &w.S}) {
    std::free(*p);
    *p = nullptr;
  }
  w.CC = ckalloc_n<int32_t>(a, n);
  w.DD = ckalloc_n<int32_t>(a, n);
  w.RR = ckalloc_n<int32_t>(a, n);
  w.SS = ckalloc_n<int32_t>(a, n);
  w.at5 = ckalloc_n<int32_t>(a, n);
  w.at3 = ckalloc_n<int32_t>(a, n);
  w.bt5 = ckalloc_n<int32_t>(a, n);
  w.bt3 = ckalloc_n<int32_t>(a, n);
  // Twice the size of the other arrays: 110 * L + 46 is 2 * n.
  w.S = ckalloc_n<int32_t>(a, 110 * static_cast<int64_t>(L) + 46);
}

}  // namespace vesk
