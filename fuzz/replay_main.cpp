// Runs a fuzz target over saved inputs without libFuzzer: every file named on
// the command line, or every file inside a named folder.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Takes the place of libFuzzer's driver: main turns the arguments into paths, and replay_file
// feeds each file's bytes to the target linked in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int replay_file(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
  // The extra parentheses keep this from parsing as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // A target that traps or aborts ends the whole replay here, so failures counts only files that
  // could not be opened.
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char **argv)
{
  int failures = 0;
  int count = 0;
  for (int i = 1; i < argc; i++)
    {
      std::filesystem::path arg(argv[i]);
      if (std::filesystem::is_directory(arg))
        {
          for (const auto &entry : std::filesystem::recursive_directory_iterator(arg))
            if (entry.is_regular_file())
              {
                failures += replay_file(entry.path());
                count++;
              }
        }
      else
        {
          failures += replay_file(arg);
          count++;
        }
    }
  std::printf("replayed %d inputs\n", count);
  // POSIX keeps the low 8 bits of an exit status: returned as a count, 256 failures would read as
  // 0.
  return failures ? 1 : 0;
}
