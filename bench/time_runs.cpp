// Times commands straight, each started with fork and exec and waited for, with nothing between
// the clock and the program: the interpreter a driver script runs in would add its own start to
// every run of a program that takes a millisecond.
//
//   qx_time_runs ROUNDS WARMUP FOLDER LIST
//
// LIST holds one command a line: its name, then its words, separated by tabs. Each round runs
// every command once, in the order of the list, in FOLDER, with standard input, output and error
// on /dev/null; the first WARMUP rounds are not counted. Prints one line per command: its name,
// then its ROUNDS times in seconds in the order of the rounds, tab-separated, so that a time can
// be paired with the other commands' of the same round. A command that fails ends the program
// with status 1, naming it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> times;
};

std::vector<Command> readList(const char* path) {
  std::vector<Command> commands;
  std::ifstream list(path);
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Command command;
    std::getline(fields, command.name, '\t');
    for (std::string word; std::getline(fields, word, '\t');) command.words.push_back(word);
    if (!command.words.empty()) commands.push_back(std::move(command));
  }
  return commands;
}

double now() {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
}

// The child's side: /dev/null on 0, 1 and 2, then the program; 127 when it cannot start.
[[noreturn]] void startIn(const char* folder, const std::vector<char*>& argv) {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || chdir(folder) != 0) _exit(127);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The seconds from the fork to the child's end; negative when it did not exit with status 0.
double timeOnce(const char* folder, const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const double start = now();
  const pid_t child = fork();
  if (child == 0) startIn(folder, argv);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  const double elapsed = now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s ROUNDS WARMUP FOLDER LIST\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  std::vector<Command> commands = readList(argv[4]);
  for (int round = 0; round < warmup + rounds; ++round) {
    for (Command& command : commands) {
      const double elapsed = timeOnce(argv[3], command);
      if (elapsed < 0) {
        std::fprintf(stderr, "%s: %s failed\n", argv[0], command.name.c_str());
        return 1;
      }
      if (round >= warmup) command.times.push_back(elapsed);
    }
  }
  for (const Command& command : commands) {
    std::printf("%s", command.name.c_str());
    for (const double time : command.times) std::printf("\t%.9f", time);
    std::printf("\n");
  }
  return 0;
}
