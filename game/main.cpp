#include "game/start.h"

int main(int argc, char** argv)
{
  BrennickMain(argc, argv);
}
