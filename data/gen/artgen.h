// The generator of the door's fonts and art: reads the sources under
// data/src and makes every file of data/files and data/images.
#pragma once

#include <string>
#include <vector>

#include "data/gen/scene.h"

struct TGenerated {
  std::string Path;  // under the data directory, e.g. "files/hobbes.tdf"
  std::string Bytes;
};

struct TGeneration {
  TArtContext Context;             // the fonts read
  std::vector<TArtFile> Pictures;  // the pictures drawn, as canvases
  std::vector<TGenerated> Files;   // every file made, fonts first
};

// Reads every font (src/fonts/*.txt) and picture script (src/art/*.txt) in
// name order and builds the files. On a fault in a source, error names
// the file and line and the result is false.
bool GenerateArt(const std::string& srcDir, const std::string& version, TGeneration& out,
                 std::string& error);

// The project version the generator was built with ("1.0.0").
std::string ProjectVersion();
