// The benchmark's figures, its goals, and how it shows them: a table on
// standard output, every frame on request, and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/scenes.h"

struct TTiming {
  std::vector<double> Ms;
  double Median() const;
  double Max() const;
};

struct TResults {
  std::string Program;
  uint32_t Seed = 0;
  int HeldMask = 0;
  bool Utf8 = false;
  std::vector<TScene> Scenes;
  int ExitCode = -1;
  bool Finished = false;
  double IdleCpuMs = -1;
  double IdleWallMs = 0;
  TTiming StartAnswered;
  TTiming StartSilent;
  // Against ncurses: every picture, and every key's last picture.
  TComparison Pictures;
  TComparison Keys;
  std::string PeerNote;  // why there are no ncurses figures
  TPaced Paced;          // the reward picture at the normal pace
};

struct TGoal {
  std::string Text;
  bool Met;
  std::string Detail;
};

std::vector<TGoal> CheckGoals(const TResults& r);
void PrintTable(const TResults& r, const std::vector<TGoal>& goals);
void WriteJson(const TResults& r, const std::vector<TGoal>& goals, const std::string& path);
// Every frame: its scene, wait and figures, and the start of its bytes.
void PrintFrames(const std::vector<TFrame>& frames);
// A frame's bytes with the controls shown, for reading, cut at max.
std::string Visible(const std::string& text, size_t max);
