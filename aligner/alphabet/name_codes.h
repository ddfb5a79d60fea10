#pragma once
// Coding of sequence names into short tags and back, for handing names to
// outside programs safely. Per-process state: the table of (given name,
// code) pairs and the tag "ZVTAG_<n>" made at first use (n random, below
// 100000); the code of the k-th name is the tag, '_' and k. The exit handler
// writes the table out with mode 3.

// decode_name modes
enum { ZV_CODE = 1, ZV_DECODE = 2, ZV_CODELIST = 3, ZV_CODE_FREE = 39 };
// Mode 1: the code of name ("ZVTAG_<n>_<k>"), null for null. Mode 2: the
// given name behind a code, or name itself. Mode 3: the name of a new
// temporary file holding the table (null while the table is empty).
// Mode 39: releases the table, returns null. Returned strings belong to the
// table (or to the temporary-file list).
char *decode_name(const char *name, int mode);
