#pragma once
// Folders of the started aligner of the file-bound utility tests.
#include <string>

std::string cache_folder();         // the run's cache, ending in '/'
std::string weights_fixture_dir();  // holds the stand-in weighting program
