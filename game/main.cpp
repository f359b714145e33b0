/*
 * Installs hangup handling before BrennickMain gets the command line, so start-up is covered too.
 */
#include "game/start.h"
#include "term/console.h"

int main(int argc, char** argv)
{
  CatchHangupSignals();
  BrennickMain(argc, argv);
}
