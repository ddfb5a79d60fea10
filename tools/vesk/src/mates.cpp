// vesk_mates: pairs reads whose names share the part before the first '.'
// and writes one mate-pair constraint per pair to "<reads>.con".
#include "mates.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common.h"
#include "outputs.h"

namespace vesk_mates {

namespace {

using vesk::fatal;
using vesk::fatalf;
// The reads file is read twice, so it must be a regular file.
using vesk::ckopen_input;

// A distance argument: a whole number that fits an int.
int distance(const char *arg, const char *what) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(arg, &end, 10);
  if (end == arg || *end != '\0') fatalf((std::string(what) + " is not an integer: %s").c_str(), arg);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) fatalf((std::string(what) + " is out of range: %s").c_str(), arg);
  return static_cast<int>(v);
}
struct Read {
  int64_t header;  // position of the '>'
  int64_t namelen;
  int64_t seq;
  int64_t len;
};

// Bytes of the reads file and the '>' that open a line.
struct FileCounts {
  int64_t nbytes = 0, nreads = 0;
};

FileCounts count_reads(FILE *fp, const char *name) {
  FileCounts n;
  int c, prev = '\n';
  while ((c = std::getc(fp)) != EOF) {
    if (c == '>' && (prev == '\n' || prev == '\r')) ++n.nreads;
    prev = c;
    ++n.nbytes;
  }
  if (std::ferror(fp)) fatalf("Cannot open %s.", name);  // a read error
  return n;
}

// The file's bytes other than line ends into buf from position 1 (at most
// size - 1 of them), and where each read's header and sequence lie. A NUL
// byte in a header, or a file that ends in a header, ends the run.
std::vector<Read> read_headers(FILE *fp, const char *fname, std::vector<char> &buf, int64_t size, int64_t nreads) {
  std::vector<Read> reads;
  reads.reserve(static_cast<size_t>(nreads));
  int64_t pos = 1;
  bool inheader = false;
  int64_t seqstart = 0;
  auto end_header = [&]() {
    Read &r = reads.back();
    r.namelen = pos - 1 - r.header;
    r.seq = pos - 1;
    seqstart = pos;
  };
  int c, prev = '\n';
  int64_t line = 1, header_line = 0;
  // a carriage return ends a line like a line feed (CR LF counts once)
  bool after_cr = false;
  while ((c = std::getc(fp)) != EOF) {
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    if (c == '\r') c = '\n';
    if (c == '\n') {
      if (inheader) {
        end_header();
        inheader = false;
      }
      prev = c;
      ++line;
      continue;
    }
    if (c == '\0' && inheader) vesk::nul_in_header(fname, line);
    if (pos >= size) break;
    buf[static_cast<size_t>(pos)] = static_cast<char>(c);
    if (c == '>' && prev == '\n') {
      if (!reads.empty()) reads.back().len = pos - seqstart;
      reads.push_back(Read{pos, 0, 0, 0});
      inheader = true;
      header_line = line;
    }
    ++pos;
    prev = c;
  }
  if (!reads.empty()) {
    if (inheader || pos == seqstart) vesk::reads_end_in_header(fname, header_line);
    reads.back().len = pos - seqstart;
  }
  return reads;
}

// Names: the header up to its first space.
std::vector<std::string> read_names(const std::vector<char> &buf, const std::vector<Read> &reads) {
  std::vector<std::string> names(reads.size());
  for (size_t i = 0; i < reads.size(); ++i) {
    const Read &r = reads[i];
    std::string h(buf.data() + r.header + 1, static_cast<size_t>(r.namelen));
    size_t sp = h.find(' ');
    names[i] = sp == std::string::npos ? h : h.substr(0, sp);
  }
  return names;
}

// One constraint line for every two reads whose names agree up to their
// first '.' and differ in the character after it, found through a table
// hashed on the part before the '.'.
// Returns the number of pairs written.
size_t write_pairs(FILE *out, const std::vector<std::string> &names, int mind, int maxd) {
  size_t pairs = 0;
  const int n = static_cast<int>(names.size());
  const int tsize = n / 10 >= 10 ? n / 10 : 11;
  std::vector<int> head(static_cast<size_t>(tsize), -1), link(static_cast<size_t>(n), -1), hv(static_cast<size_t>(n), 0);
  std::vector<size_t> dot(static_cast<size_t>(n), std::string::npos);
  for (int i = 0; i < n; ++i) {
    const std::string &nm = names[static_cast<size_t>(i)];
    size_t d = nm.find('.');
    dot[static_cast<size_t>(i)] = d;
    if (d == std::string::npos) continue;
    unsigned long h = 0;
    for (size_t k = 0; k < d; ++k) h = (h * 128 + static_cast<unsigned char>(nm[k])) % static_cast<unsigned long>(tsize);
    hv[static_cast<size_t>(i)] = static_cast<int>(h);
    link[static_cast<size_t>(i)] = head[h];
    head[h] = i;
  }
  for (int i = 0; i < n; ++i) {
    const size_t di = dot[static_cast<size_t>(i)];
    if (di == std::string::npos) continue;
    const std::string &ni = names[static_cast<size_t>(i)];
    for (int j = head[static_cast<size_t>(hv[static_cast<size_t>(i)])]; j != -1; j = link[static_cast<size_t>(j)]) {
      if (j <= i) continue;
      const std::string &nj = names[static_cast<size_t>(j)];
      const size_t dj = dot[static_cast<size_t>(j)];
      if (di != dj || ni.compare(0, di, nj, 0, dj) != 0) continue;
      char ci = di + 1 < ni.size() ? ni[di + 1] : '\0';
      char cj = dj + 1 < nj.size() ? nj[dj + 1] : '\0';
      if (ci == cj) continue;
      std::fprintf(out, "%s %s %9d %9d\n", ni.c_str(), nj.c_str(), mind, maxd);
      ++pairs;
    }
  }
  return pairs;
}

// How reads are paired, for the usage and for a file in which no read pairs.
const char *const kPairing =
    "Two reads are mates when their names (headers up to the first blank) agree up to\n"
    "the first '.' and differ in the character after it, as clone1.f and clone1.r;\n"
    "names such as clone1/1 and clone1/2, or clone1_f and clone1_r, do not pair.\n";
}  // namespace

namespace {

int mates_run(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: %s File_of_Reads Min_Distance Max_Distance\n\n", argv[0]);
    std::fprintf(stderr, "  File_of_Reads  file of DNA reads in FASTA format\n");
    std::fprintf(stderr, "  Min_Distance   minimum length in bp of subclones\n");
    std::fprintf(stderr, "  Max_Distance   maximum length in bp of subclones\n");
    std::fprintf(stderr, "\n%s", kPairing);
    return 1;
  }
  vesk_out::install_signal_cleanup();
  // the checks vesk makes when it reads the constraints
  const int mind = distance(argv[2], "Min_Distance"), maxd = distance(argv[3], "Max_Distance");
  if (mind < 0) fatal("Min_Distance is negative");
  if (mind > maxd) fatal("Min_Distance is larger than Max_Distance");
  FILE *fp = ckopen_input(argv[1]);
  struct stat st;
  if (fstat(fileno(fp), &st) == 0) vesk::refuse_outputs_on_inputs({{argv[1], st.st_dev, st.st_ino}}, output_names(argv[1]));
  const std::string outname = output_names(argv[1])[0];
  FILE *out = vesk::open_output(outname);
  const FileCounts counts = count_reads(fp, argv[1]);
  const int64_t size = counts.nbytes + 3 + 20 * counts.nreads;
  // zeroed; held where the leak checker sees it when a fatal error ends the run
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 1));
  std::rewind(fp);
  const std::vector<Read> reads = read_headers(fp, argv[1], buf, size, counts.nreads);
  std::fclose(fp);
  const size_t pairs = write_pairs(out, read_names(buf, reads), mind, maxd);
  vesk::close_output(out);
  vesk::commit_outputs();
  if (pairs == 0)
    std::fprintf(stderr, "No mate pair found in %s (%zu read%s); %s is empty.\n%s", argv[1], reads.size(),
                 reads.size() == 1 ? "" : "s", outname.c_str(), kPairing);
  return 0;
}

}  // namespace

std::vector<std::string> output_names(const char *reads) { return {std::string(reads) + ".con"}; }

int mates_main(int argc, char **argv) {
  vesk::make_standard_descriptors_safe();
  try {
    return mates_run(argc, argv);
  } catch (const std::bad_alloc &) {
    fatal("Ran out of memory.");
  }
}

}  // namespace vesk_mates
