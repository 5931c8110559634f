// The envelope graph menu's CSV exchange. The envelope text file holds one point per line:
// x, a separator, y. Written files use ";", six decimals and CR LF; read files accept ";",
// "," or TAB as the separator (the first one found in that order of preference) and a
// decimal comma in each field. Lines without a separator and empty lines are skipped;
// values are clamped into the envelope's ranges.
#include "editors/MEnvelopeGraphMenu.h"

#include "editors/MGraphEditor.h"
#include "gui/MFileDialog.h"
#include "gui/MShowError.h"
#include "gui/MShowInfo.h"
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

int MEnvelopeGraphMenu::ImportCSV(MEnvelope& envelope, MStream& stream, bool replace) {
  MLockerT<1> lock(envelope.Lock, true, 1);
  if (replace) {
    envelope.Clear(0, 0);
    envelope.AdvanceChangeStamp();
  }
  int imported = 0;
  Text line;
  while (stream.ReadLine(line)) {
    const int separator = line.IsEmpty() ? -1 : FindSeparator(line);
    if (separator >= 0) {
      const double x = Clamp(line.GetSubString(0, separator).GetDouble(), envelope.MinX, envelope.MaxX);
      const double y = Clamp(line.GetSubString(separator + 1, 0x7fffffff).GetDouble(), envelope.MinY, envelope.MaxY);
      envelope.Add(new MEnvelopeItem(x, y, 0));
      ++imported;
    }
    envelope.Sort();
    envelope.RepairFull();
    envelope.AdvanceChangeStamp();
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
        MFileDialog dialog(*this, Text("ImportCSV"), 0, Text("Import a CSV file"), filter, Text("/"), DialogOptions());
        if (dialog.DoModal() != kDialogOk) return;
        MFileStream file(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()),
                         MSet<unsigned char>{MFileStream::kRead});
        replaced = m_ReplaceOnImport != 0;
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
