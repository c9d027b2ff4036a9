// A person addresses a report in the dialogs in the language of the system and
// sends it, through vimdest.dll's exports as a host calls them (win64 under
// Wine, in the locale that send_mail_in_language.py chooses). The job, a UTF-8
// JSON file, says what the person does:
//   {"locale": 1041,                 the host's locale id for the dialogs
//    "to": "山田",                   typed into To, then Check Names
//    "ccRow": 2,                     the Address Book row added to Cc
//    "subject": "...", "message": "...",
//    "files": ["Z:\\...\\表.csv"]}   the report files, their Windows paths
// Every text is typed in the ANSI code page of the process, as a keyboard
// gives it. The program prints a UTF-8 JSON report of what the person saw
// (the captions, the To text after Check Names, the Address Book's rows, any
// message box) and of the results; it exits with 0 when the mail was sent, 1
// when a step or a call failed, and 2 when the job cannot be typed in this
// code page.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "contracts/uxd.h"
#include "resources/resource.h"
#include "tests/common/test_support.h"
#include "tests/ui/scripted_user.h"

namespace {

using nlohmann::json;

// Text between UTF-8 and the ANSI code page. A text that the code page cannot
// hold is no text a person could type here.
bool ToAnsi(const std::string &utf8, std::string *ansi) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0 && !utf8.empty())
    return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), n);
  BOOL replaced = FALSE;
  BOOL *flag = GetACP() == CP_UTF8 ? nullptr : &replaced; // UTF-8 takes no flag
  int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n,
                                  nullptr, 0, nullptr, flag);
  if ((bytes <= 0 && n > 0) || replaced)
    return false;
  ansi->assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n,
                      ansi->data(), bytes, nullptr, flag);
  return true;
}

std::string ToUtf8(const std::string &ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(),
                              static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                      wide.data(), n);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0,
                                  nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

json Utf8List(const std::vector<std::string> &texts) {
  json list = json::array();
  for (const std::string &t : texts)
    list.push_back(ToUtf8(t));
  return list;
}

template <typename F> F Export(HMODULE plugin, const char *name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void *>(GetProcAddress(plugin, name)));
}

int Report(json &report, int code) {
  std::string text = report.dump(2);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return code;
}

// Targets by controls: the captions are in the dialogs' language.
ui::Target SendMail() {
  return ui::Target::WithControls({IDC_TO, IDC_CHECK_NAMES});
}
ui::Target AddressBook() {
  return ui::Target::WithControls({IDC_ENTRY_LIST, IDC_REMOVE});
}

} // namespace

int main(int argc, char **argv) {
  json report;
  report["codePage"] = GetACP();
  if (argc != 2) {
    std::fprintf(stderr, "usage: send_mail_in_language JOB.json\n");
    return 1;
  }
  json job;
  try {
    std::ifstream in(argv[1], std::ios::binary);
    job = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  } catch (const std::exception &e) {
    report["error"] = std::string("bad job: ") + e.what();
    return Report(report, 1);
  }

  std::string to, subject, message;
  std::vector<std::string> files;
  std::vector<std::string> untypable;
  auto typed = [&](const std::string &utf8, std::string *ansi) {
    if (!ToAnsi(utf8, ansi))
      untypable.push_back(utf8);
  };
  typed(job.at("to").get<std::string>(), &to);
  typed(job.at("subject").get<std::string>(), &subject);
  typed(job.at("message").get<std::string>(), &message);
  for (const auto &f : job.at("files"))
    typed(f.get<std::string>(), &files.emplace_back());
  if (!untypable.empty()) {
    report["untypable"] = untypable;
    return Report(report, 2);
  }

  HMODULE plugin = LoadLibraryA(
      (testing_support::BinDir() / "vimdest.dll").string().c_str());
  if (!plugin) {
    report["error"] = "vimdest.dll does not load";
    return Report(report, 1);
  }
  auto initialize = Export<UXDInitializeFn>(plugin, "UXDInitialize");
  auto open =
      Export<UXDInitExportDestinationFn>(plugin, "UXDInitExportDestination");
  auto deliver =
      Export<UXDExportToDestinationFn>(plugin, "UXDExportToDestination");
  auto errorText = Export<UXDGetErrorTextFn>(plugin, "UXDGetErrorText");
  auto close =
      Export<UXDTermExportDestinationFn>(plugin, "UXDTermExportDestination");
  auto terminate = Export<UXDTerminateFn>(plugin, "UXDTerminate");
  if (!(initialize && open && deliver && errorText && close && terminate) ||
      initialize(0) != UXD_OK) {
    report["error"] = "vimdest.dll does not start";
    return Report(report, 1);
  }

  std::vector<ExportFileEntry> entries(files.size());
  std::vector<ExportFileEntry *> entryList;
  std::vector<const char *> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    entries[i].filePath = files[i].c_str();
    entryList.push_back(&entries[i]);
    paths.push_back(files[i].c_str());
  }
  ExportJobInfo info{};
  info.structSize = sizeof info;
  info.fileCount = static_cast<uint32_t>(files.size());
  info.files = entryList.data();
  info.allowDialogs = 1;
  info.localeId = job.at("locale").get<uint32_t>();

  ui::ScriptedUser user({
      ui::Click(SendMail(), IDOK),  // nobody in To yet: the system's box says so
      ui::AnswerMessageBox(IDOK),
      ui::SetText(SendMail(), IDC_TO, to),
      ui::SetText(SendMail(), IDC_SUBJECT, subject),
      ui::SetText(SendMail(), IDC_MESSAGE, message),
      ui::Click(SendMail(), IDC_CHECK_NAMES),
      ui::Look(SendMail()),
      ui::Click(SendMail(), IDC_ADDRESS_LIST),
      ui::SelectRow(AddressBook(), IDC_ENTRY_LIST, job.at("ccRow").get<int>()),
      ui::Click(AddressBook(), IDC_ADD_CC),
      ui::Click(AddressBook(), IDOK),
      ui::Click(SendMail(), IDOK),
  });
  UXDHandle handle = nullptr;
  UXDHostRecord *record = nullptr;
  int32_t code = -99;
  user.Run([&] { code = open(nullptr, 0, nullptr, &info, &handle, &record); });

  json seen = json::array();
  for (const ui::DialogState &d : user.Appeared()) {
    json dialog = {{"caption", ToUtf8(d.caption)}};
    if (d.isMessageBox)
      dialog["message"] = ToUtf8(d.messageText);
    if (d.Control(IDC_ENTRY_LIST) && d.Control(IDC_REMOVE))
      dialog["rows"] = Utf8List(d.Rows(IDC_ENTRY_LIST));
    seen.push_back(dialog);
  }
  report["dialogs"] = seen;
  for (const ui::DialogState &d : user.Seen())
    if (d.event == ui::DialogState::Event::BeforeStep && d.step == 7)
      report["toAfterCheck"] = ToUtf8(d.Text(IDC_TO));
  report["openCode"] = code;
  int exitCode = 0;
  if (!user.Finished()) {
    report["script"] = ToUtf8(user.Failure() + "\n" + user.Transcript());
    exitCode = 1;
  }
  if (code != UXD_OK) {
    report["openError"] = ToUtf8(errorText(nullptr));
    exitCode = 1;
  } else {
    ExportFileList list{};
    list.paths = paths.data();
    int32_t sent = deliver(handle, &list);
    report["exportCode"] = sent;
    if (sent != UXD_OK) {
      report["exportError"] = ToUtf8(errorText(handle));
      exitCode = 1;
    }
    close(handle, 0);
  }
  terminate();
  FreeLibrary(plugin);
  return Report(report, exitCode);
}
