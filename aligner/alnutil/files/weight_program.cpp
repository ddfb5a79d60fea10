/*
 * Produces sequence weights, either from pairwise distances inside the process or by running an
 * external program. get_weight chooses the route from the mode, writes the alignment or the set to
 * temporary files and passes their names to the program. The program is started from an argument
 * vector, without a shell, so file names need no quoting. Its result file is then parsed into a
 * table of row index and weight, and a missing program, a non-zero status or a missing result file
 * is reported through printf_exit.
 */
#include "alnutil/files/weight_program.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/derived_similarity.h"
#include "formats/aln_writers.h"
#include "formats/seq_writers.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/file_access.h"
#include "runtime/locks.h"
#include "runtime/memory.h"
#include "runtime/processes.h"
#include "runtime/program_info.h"
#include "runtime/sequence.h"
#include "runtime/tmp_files.h"

namespace {

bool is_program_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path: a name with '/' as it is, else the first match on the PATH.
std::string program_path(const char *program) {
  std::string p = program;
  if (p.find('/') == std::string::npos) {
    char *found = pg2path(program);
    p = found ? found : "";
    vfree(found);
  }
  if (p.empty() || !is_program_file(p))
    printf_exit(1, stderr, "\nERROR: the sequence weighting program %s could not be found [FATAL:%s]\n", program,
                PROGRAM);
  return p;
}

// Returns the child's exit status, 128 plus the signal number when a signal ended it (signal 9
// gives 137), or -1 when the fork or the wait failed.
int run_vector(const std::string &path, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  int pid = vvfork(" -WEIGHTS- (zv)");
  if (pid < 0) return -1;
  if (pid == 0) {
    execv(argv[0], argv.data());
    // Reached only when execv failed; _exit keeps the child from flushing stdio buffers copied
    // from the parent.
    _exit(127);
  }
  int status = 0, r;
  do {
    r = vwaitpid(pid, &status, 0);
  } while (r == -1 && errno == EINTR);
  if (r == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Reading starts after the first '$' and the one character behind it, or at the top when there is
// no '$'. The first malformed record ends the loop, and later rows stay as declare_float left
// them.
void read_weights(const std::string &file, float **table, int n) {
  FILE *fp = fopen(file.c_str(), "r");
  if (!fp) return;
  int c;
  bool dollar = false;
  while ((c = getc(fp)) != EOF)
    if (c == '$') {
      dollar = true;
      getc(fp);
      break;
    }
  if (!dollar) rewind(fp);
  float w;
  // The skipped name does not count as a conversion, so a result of 1 means that the weight was
  // read.
  for (int i = 0; i < n && fscanf(fp, "%*s %f\n", &w) == 1; i++) {
    table[i][0] = (float)i;
    table[i][1] = w;
  }
  fclose(fp);
}

}  // namespace

float **get_weight(Alignment *A, Sequence *S, const char *mode) {
  std::string m = mode ? mode : "";
  if (m == "pwsim" || m == "pwsim_fragment") return seq2pwsim(A, S, mode);
  if (!A && !S) return nullptr;
  const char *program;
  if (m.empty() || m == "msa") {
    program = getenv("SEQ2MSA_WEIGHT");
    if (!program || !program[0]) program = "seq2msa_weight";
  } else {
    // Any other mode is the name of an environment variable whose value is the program.
    program = getenv(m.c_str());
    if (!program) {
      printf_exit(1, stderr, "\nERROR: %s is not a valid mode for weight computation [FATAL:%s]", m.c_str(), PROGRAM);
      return nullptr;
    }
  }
  std::string path = program_path(program);
  std::string f1 = vtmpnam(nullptr), f2 = vtmpnam(nullptr), f3 = vtmpnam(nullptr);
  std::vector<std::string> args;
  if (A) {
    output_clustal_aln(f1.c_str(), A);
    output_fasta_seq(f2.c_str(), A);
    args = {f1, "-i", f2, "-w", f3};
  } else {
    // The set becomes a temporary alignment because the FASTA writer takes one.
    Alignment *T = seq2aln(S, nullptr, 1);
    output_fasta_seq(f1.c_str(), T);
    free_aln(T);
    args = {f1, "-w", f3};
  }
  int status = run_vector(path, args);
  if (status != 0)
    printf_exit(1, stderr, "\nERROR: the sequence weighting program %s failed (status %d) [FATAL:%s]\n", program,
                status, PROGRAM);
  if (!check_file_exists(f3.c_str()))
    printf_exit(1, stderr, "\nERROR: the sequence weighting program %s wrote no weights [FATAL:%s]\n", program,
                PROGRAM);
  int n = S ? S->nseq : A->nseq;
  float **table = declare_float(n + 1, 2);
  read_weights(f3, table, n);
  return table;
}
