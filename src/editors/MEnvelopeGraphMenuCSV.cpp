// The envelope graph menu's CSV exchange. The envelope text file holds one point per line:
// x, a separator, y. Written files use ";", six decimals and CR LF; read files accept ";",
// "," or TAB as the separator (the first one found in that order of preference) and a
// decimal comma in each field. Lines without a separator and empty lines are skipped;
// values are clamped into the envelope's ranges.
#include "editors/MEnvelopeGraphMenu.h"

#include <algorithm>
#include <vector>

#include "editors/MGraphEditor.h"
#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "io/MFileStream.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {
using Text = MStringT<60>;
const MSet<char> kCaptionFlags{3, 4};
// "Ok" of the file dialog.
constexpr int kDialogOk = 1;
// The options the menu opens its file dialog with, passed on unchanged.
constexpr short kDialogOptions = 0x3E;

// The separator of a line: its first ";", else its first ",", else its first TAB; -1 none.
int FindSeparator(const Text& line) {
  for (MChar wanted : {MChar(';'), MChar(','), MChar('\t')})
    for (int i = 0; i < line.GetLength(); ++i)
      if (line[i] == wanted) return i;
  return -1;
}
// Clamped first against the maximum, then the minimum: a value that is no number ends at
// the maximum.
double Clamp(double value, double minimum, double maximum) {
  if (!(value <= maximum)) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

MSet<short> DialogOptions() {
  MSet<short> options;
  for (int bit = 0; bit < 16; ++bit)
    if (kDialogOptions & (1 << bit)) options << bit;
  return options;
}
}  // namespace

void MEnvelopeGraphMenu::ExportCSV(MEnvelope& envelope, MStream& stream) {
  MLockerT<0> lock(envelope.Lock, true, 0);
  for (int i = 0; i < envelope.GetCount(); ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    stream.WriteLine(Text::Format(Text("{0.6};{1.6}")).arg(point.x).arg(point.y).GetString());
  }
}

namespace {
// One line read: the point it holds, or none.
struct LineRead {
  double x, y;
  bool point;
};

// What every line does to the envelope, in order: a point is appended when it holds one,
// then the envelope is sorted, repaired and its counter advanced once more.
void ApplyLineByLine(MEnvelope& envelope, const std::vector<LineRead>& lines) {
  for (const LineRead& line : lines) {
    if (line.point) envelope.Add(new MEnvelopeItem(line.x, line.y, 0));
    envelope.Sort();
    envelope.RepairFull();
    envelope.AdvanceChangeStamp();
  }
}

// Whether one sort and repair after the last line leave exactly the points that the
// line-by-line form leaves. They do when no point is pinned (fixed in x or locked: the
// repair pushes its neighbours), the old points lie inside the ranges (the first repair
// would move them), and no two x values are nearer than the sort's tie distance without
// being equal (so the sort's order is the same total order after every line).
bool OneSortSuffices(const MEnvelope& envelope, const std::vector<LineRead>& lines) {
  std::vector<double> xs;
  xs.reserve(envelope.GetCount() + lines.size());
  for (int i = 0; i < envelope.GetCount(); ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    if (point.HasAny(MEnvelopeItem::FixedX | MEnvelopeItem::Locked)) return false;
    if (!(point.x >= envelope.MinX && point.x <= envelope.MaxX && point.y >= envelope.MinY && point.y <= envelope.MaxY))
      return false;
    xs.push_back(point.x);
  }
  for (const LineRead& line : lines)
    if (line.point) xs.push_back(line.x);
  std::sort(xs.begin(), xs.end());
  for (size_t i = 1; i < xs.size(); ++i) {
    const double gap = xs[i] - xs[i - 1];
    if (gap != 0 && gap < 1e-10) return false;
  }
  return true;
}

// The line-by-line result without its repeated sorts where that is the same: all points
// appended, one sort and repair, and the counter advanced as often as the lines would.
void Apply(MEnvelope& envelope, const std::vector<LineRead>& lines) {
  if (lines.empty()) return;
  if (!OneSortSuffices(envelope, lines)) {
    ApplyLineByLine(envelope, lines);
    return;
  }
  envelope.AllocateUp(envelope.GetCount() + static_cast<int>(lines.size()));
  for (const LineRead& line : lines)
    if (line.point) envelope.Add(new MEnvelopeItem(line.x, line.y, 0));
  envelope.Sort();
  envelope.RepairFull();
  envelope.AdvanceChangeStamp();
  for (size_t i = 1; i < lines.size(); ++i) {
    envelope.AdvanceChangeStamp();
    envelope.AdvanceChangeStamp();
  }
}
}  // namespace

int MEnvelopeGraphMenu::ImportCSV(MEnvelope& envelope, MStream& stream, bool replace) {
  // The lines are read before the lock is taken and applied under it: users of the lock
  // see the envelope before or after the whole import, and the processing side is kept
  // out only for the change itself. A read that fails part way still deletes the old
  // points (with replace) and adds those read before it, as a line-by-line import would.
  std::vector<LineRead> lines;
  int imported = 0;
  auto apply = [&] {
    MLockerT<1> lock(envelope.Lock, true, 1);
    if (replace) {
      envelope.Clear(0, 0);
      envelope.AdvanceChangeStamp();
    }
    Apply(envelope, lines);
  };
  try {
    Text line;
    while (stream.ReadLine(line)) {
      const int separator = line.IsEmpty() ? -1 : FindSeparator(line);
      if (separator < 0) {
        lines.push_back({0, 0, false});
        continue;
      }
      const double x = Clamp(line.GetSubString(0, separator).GetDouble(), envelope.MinX, envelope.MaxX);
      const double y = Clamp(line.GetSubString(separator + 1, 0x7fffffff).GetDouble(), envelope.MinY, envelope.MaxY);
      lines.push_back({x, y, true});
      ++imported;
    }
  } catch (MException&) {
    apply();
    throw;
  }
  apply();
  return imported;
}

int MEnvelopeGraphMenu::ImportCSVLineByLine(MEnvelope& envelope, MStream& stream, bool replace) {
  MLockerT<1> lock(envelope.Lock, true, 1);
  if (replace) {
    envelope.Clear(0, 0);
    envelope.AdvanceChangeStamp();
  }
  int imported = 0;
  Text line;
  std::vector<LineRead> one(1);
  while (stream.ReadLine(line)) {
    const int separator = line.IsEmpty() ? -1 : FindSeparator(line);
    one[0] = {0, 0, separator >= 0};
    if (separator >= 0) {
      one[0].x = Clamp(line.GetSubString(0, separator).GetDouble(), envelope.MinX, envelope.MaxX);
      one[0].y = Clamp(line.GetSubString(separator + 1, 0x7fffffff).GetDouble(), envelope.MinY, envelope.MaxY);
      ++imported;
    }
    ApplyLineByLine(envelope, one);
  }
  return imported;
}

void MEnvelopeGraphMenu::OnExportCSV(MOnNotifyParams&) {
  MEntryGuard(
      "MEnvelopeGraphMenu::OnExportCSV",
      [&] {
        MFileFilter filter;
        filter.Add(Text("CSV files"), Text("csv"));
        MFileDialog dialog(*this, Text("ImportCSV"), 1, Text("Export a CSV file"), filter, Text("/"), DialogOptions());
        if (dialog.DoModal() != kDialogOk) return;
        MFileStream file(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()),
                         MSet<unsigned char>{MFileStream::kWrite, MFileStream::kCreate});
        ExportCSV(*m_Envelope, file);
        file.Close();
      },
      [&](MException& exception) { MShowError(*this, MContent(exception.m_Message, kCaptionFlags), Text()); });
}

void MEnvelopeGraphMenu::OnImportCSV(MOnNotifyParams&) {
  bool replaced = false;
  MEntryGuard(
      "MEnvelopeGraphMenu::OnImportCSV",
      [&] {
        MFileFilter filter;
        filter.Add(Text("CSV files"), Text("csv;txt"));
        // The dialog's check box writes into replace, which outlives the dialog.
        char replace = 1;
        MFileDialog dialog(*this, Text("ImportCSV"), 0, Text("Import a CSV file"), filter, Text("/"), DialogOptions());
        MControl& panel = dialog.GetCustomPanel();
        auto* box = new MCheckBox(panel, Text("Replace"), MContent(Text("Replace existing points"), kCaptionFlags),
                                  MTypeStorage<char, char>(&replace));
        box->SetHelpMessage(
            Text("<name>Replace existing points</name> option makes the import replace the existing points. If you "
                 "switch this off, the new points will be added to the current set of points."));
        (new MLayoutTop(panel))->Add(*box);
        if (dialog.DoModal() != kDialogOk) return;
        MFileStream file(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()),
                         MSet<unsigned char>{MFileStream::kRead});
        replaced = replace != 0;
        const int imported = ImportCSV(*m_Envelope, file, replaced);
        file.Close();
        m_Graph->ExecuteOnChangeEvents();
        m_Editor->Invalidate();
        if (replaced) m_Graph->GetSelectedItems(*m_Points);
        MShowInfo(*this,
                  MContent(Text::Format(Text("{0} points have been imported.")).arg(static_cast<long long>(imported)),
                           kCaptionFlags),
                  Text());
      },
      [&](MException& exception) {
        // The old points may be gone: the list must not keep them.
        if (replaced) m_Graph->GetSelectedItems(*m_Points);
        MShowError(*this, MContent(exception.m_Message, kCaptionFlags), Text());
      });
}
