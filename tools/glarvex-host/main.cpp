// glarvex-host: a small command-line host for the plug-in library. See README.md
// ("The test host") for the options.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "EditorPicture.h"
#include "Render.h"

namespace {

using namespace GlarvexHost;

const char* const kUsage =
    "usage: glarvex-host [options] LIBRARY\n"
    "  --format NAME        plug-in format: vst2 (the default) or vst3 (LIBRARY may be the bundle)\n"
    "  --info               print name, vendor, version, channels, latency, tail and parameters\n"
    "  --input FILE         sound file to process (default: a generated test signal)\n"
    "  --output FILE        WAV file to write (32-bit float)\n"
    "  --seconds S          length of the generated signal (default 5)\n"
    "  --rate HZ            rate of the generated signal (default 48000)\n"
    "  --channels N         channels of the generated signal (default 2)\n"
    "  --block N            block size (default 512)\n"
    "  --offline            tell the plug-in it renders offline\n"
    "  --ardour-order       make the calls in the order and on the threads Ardour 7 makes them (VST3)\n"
    "  --param I=V[@S]      set parameter I to V (0..1) at sample S (default 0); repeatable\n"
    "  --cuts-on-grid       cut the blocks at the --param samples, the blocks keeping their places\n"
    "  --points-in-blocks   keep the blocks whole: each --param goes to its block at its offset there\n"
    "  --load-state FILE    load a state chunk before processing\n"
    "  --save-state FILE    save the state chunk at the end\n"
    "  --editor-png FILE    open the editor on the X display (DISPLAY), let it paint and save\n"
    "                       what it shows as a PNG\n"
    "  --editor-moved-png FILE\n"
    "                       with the editor still open, set the --param values through the host\n"
    "                       (in their order, audio running) and save what it shows then\n";

// %g keeps six significant digits and drops trailing zeros: 48000.0 gives "48000", 0.3333333 gives
// "0.333333".
std::string Format(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

void PrintInfo(const PluginInfo& info) {
  std::cout << "Format:     " << info.m_Format << "\n"
            << "Name:       " << info.m_Name << "\n"
            << "Vendor:     " << info.m_Vendor << "\n"
            << "Product:    " << info.m_Product << "\n"
            << "Version:    " << info.m_Version << " (vendor version " << info.m_VendorVersion << ")\n"
            << "Inputs:     " << info.m_Inputs << "\n"
            << "Outputs:    " << info.m_Outputs << "\n"
            << "Latency:    " << info.m_Latency << " samples\n"
            << "Tail:       " << info.m_Tail << "\n"
            << "Parameters: " << info.m_Parameters.size() << "\n";
  for (size_t i = 0; i < info.m_Parameters.size(); ++i) {
    const ParameterInfo& p = info.m_Parameters[i];
    std::cout << "  " << i << ": " << p.m_Name << " = " << p.m_Display;
    if (!p.m_Label.empty()) std::cout << " " << p.m_Label;
    std::cout << " (" << Format(p.m_Value) << ")\n";
  }
}

// Stream-buffer iterators copy every byte, whitespace included; an empty file gives an empty
// vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw HostError("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The one check after the write also catches a failed open, because writing to a failed stream
// does nothing and leaves it failed.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw HostError("cannot write " + path);
}

// Parses the whole command line before touching the library, then takes one plug-in instance
// through fixed steps: load state, print info, render, save state, editor pictures. Each step
// works on what the earlier ones left in the instance, so their order matters, while the order of
// options on the command line doesn't change it. Returns the exit code for normal ends and for
// missing arguments; other failures are thrown to main.
int Run(int argc, char** argv) {
  std::string format = "vst2", library, input, output, loadState, saveState, editorPicture, movedPicture;
  bool info = false;
  double seconds = 5, rate = 48000;
  int channels = 2;
  RenderOptions options;
  // Takes i by reference and moves it onto the value, so the loop's own ++i then steps past it:
  // with "--rate" at 3, it returns argv[4] and the loop goes on at 5. A leading dash doesn't
  // matter here, so "--seconds -1" gets as far as the range check.
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw HostError(std::string(argv[i]) + " needs a value");
    return argv[++i];
  };
  // The text must be used up to its end: "48k" stops strtod at the k and is refused. Callers that
  // need an int cast the result, which cuts off the fraction, so 512.9 becomes 512.
  auto number = [&](int& i) {
    const std::string text = value(i);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end) throw HostError("not a number: " + text);
    return v;
  };
  // A repeated option overwrites its earlier value, except --param, which adds a point each time.
  // The two delivery options set the same field, so the later one wins.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--format") format = value(i);
    else if (arg == "--info") info = true;
    else if (arg == "--input") input = value(i);
    else if (arg == "--output") output = value(i);
    else if (arg == "--seconds") seconds = number(i);
    else if (arg == "--rate") rate = number(i);
    else if (arg == "--channels") channels = static_cast<int>(number(i));
    else if (arg == "--block") options.m_Settings.m_BlockSize = static_cast<int>(number(i));
    else if (arg == "--offline") options.m_Settings.m_Offline = true;
    else if (arg == "--ardour-order") options.m_Settings.m_ArdoursOrder = true;
    else if (arg == "--param") options.m_Automation.push_back(ParseAutomationPoint(value(i)));
    else if (arg == "--cuts-on-grid") options.m_Delivery = RenderOptions::Delivery::kCutOnGrid;
    else if (arg == "--points-in-blocks") options.m_Delivery = RenderOptions::Delivery::kInBlocks;
    else if (arg == "--load-state") loadState = value(i);
    else if (arg == "--save-state") saveState = value(i);
    else if (arg == "--editor-png") editorPicture = value(i);
    else if (arg == "--editor-moved-png") movedPicture = value(i);
    else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-') throw HostError("unknown option " + arg);
    else if (library.empty()) library = arg;
    else throw HostError("more than one library given");
  }
  // Usage goes to stderr with code 2 here, whereas --help prints it to stdout and returns 0.
  if (library.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  // Runs whichever options were given, even with --input, where seconds, rate and channels go
  // unused; the defaults pass.
  if (options.m_Settings.m_BlockSize < 1 || seconds < 0 || rate < 1 || channels < 1)
    throw HostError("block size, seconds, rate and channels must be positive");

  // Declared before the instance, so this reference to the library is released after the instance
  // is destroyed on leaving Run, also when an exception is thrown.
  auto shared = std::make_shared<PluginLibrary>(format == "vst3" ? ResolveVst3Module(library) : library);
  std::unique_ptr<PluginInstance> plugin = OpenPlugin(format, shared);
  if (!loadState.empty()) plugin->LoadState(ReadBytes(loadState));
  if (info) PrintInfo(plugin->GetInfo());
  if (!output.empty()) {
    // An input file brings its own rate, length and channel count, so --rate, --seconds and
    // --channels only shape the generated signal.
    const AudioData source = input.empty() ? GenerateTestSignal(rate, seconds, channels) : ReadAudioFile(input);
    // Long renders report every tenth of the way.
    const bool longFile = source.GetFrames() > static_cast<int64_t>(source.m_SampleRate * 30);
    int shown = 0;
    if (longFile) {
      // Captures shown and source by reference, and both end with this block while options lives
      // on. The callback must therefore not be called after the block; the code below it reads
      // only the automation from options.
      options.m_Progress = [&](int64_t done, int64_t total) {
        // Multiplies before the integer division, which would otherwise give 0 until the end:
        // 700000 of 2000000 frames gives 7000000 / 2000000 = 3, shown as 30%. A tenth already
        // shown is skipped, and a large block that jumps from 1 to 4 prints only 40%.
        const int tenth = static_cast<int>(done * 10 / total);
        if (tenth <= shown) return;
        shown = tenth;
        std::cerr << "rendering: " << tenth * 10 << "% (" << Format(done / source.m_SampleRate) << " s of "
                  << Format(total / source.m_SampleRate) << " s)\n";
      };
    }
    const AudioData result = Render(*plugin, source, options);
    WriteWavFile(output, result);
    std::cout << "Wrote " << output << ": " << result.GetFrames() << " frames, " << result.m_Channels.size()
              << " channels at " << Format(result.m_SampleRate) << " Hz\n";
  }
  // Comes after the render, so the chunk reflects the instance as processing left it, and before
  // the editor opens, so the moves made there aren't in it.
  if (!saveState.empty()) WriteBytes(saveState, plugin->SaveState());
  if (!editorPicture.empty() || !movedPicture.empty()) {
    // A second and a half of the host's loop: the editor's first frames are painted by then.
    std::vector<AutomationPoint> moves = options.m_Automation;
    // Points may be given in any order on the command line. The sort puts them in sample order,
    // and being stable it keeps two points at the same sample as typed, so the later one still
    // comes last. It works on a copy.
    std::stable_sort(moves.begin(), moves.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.m_Position < b.m_Position; });
    // Both pictures come from one call, and either path may be empty, though not both. The moves
    // are passed even when no second picture is wanted.
    SaveEditorPicture(*plugin, editorPicture, 1.5, moves, movedPicture);
    if (!editorPicture.empty()) std::cout << "Wrote " << editorPicture << ": the editor as the display shows it\n";
    if (!movedPicture.empty())
      std::cout << "Wrote " << movedPicture << ": the editor after the --param moves, applied while it was open\n";
  }
  return 0;
}

}  // namespace

// Turns exceptions from Run into a message on stderr and exit code 1, which keeps them apart from
// the 2 for a missing library.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "glarvex-host: " << error.what() << "\n";
    return 1;
  }
}
