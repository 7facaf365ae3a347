// The --jobs benchmark's reference: a trivial Windows program that does the Busy filter's work
// COUNT times (50 ms of processor time each) and nothing else. N of them started at once show
// what this machine and Wine give N processes, apart from anything apply-filter does.
//   busy_reference.exe COUNT
#include <cstdlib>

#include "BusyWork.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < count; ++i) computeFor(0.05);
  return 0;
}
