#pragma once
// Folders of the started aligner of the file-bound utility tests.
#include <string>

std::string cache_folder();         // the run's cache, ending in '/'
std::string weights_fixture_dir();  // holds the stand-in weighting program
std::string templates_fixture(const std::string &name);  // a file of data/templates
std::string run_folder();           // the private folder of the run (home, tmp, work, cache)
