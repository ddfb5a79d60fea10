// Named modes: the table that turns a "-mode" / "-special_mode" word into
// the option text it stands for. Some rows depend on the sequence type learned
// by the driver and on NO_METHODS_IN_CL; some first check that outside
// programs are installed (fatal when missing).
// special_mode2text returns a new accounted string (the caller hands it to the
// argument list or vfrees it), or null when the row yields nothing; an
// unknown word ends the run with status 1.
#pragma once

extern int NO_METHODS_IN_CL;

char *special_mode2text(const char *mode, const char *type);
// Whether the word names a row of the table.
int is_special_mode(const char *mode);
// The mode words in lookup order (null-terminated).
const char *const *special_mode_names();
