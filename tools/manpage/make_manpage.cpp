// make-manpage PROGRAM SECTION DATE VERSION SEE-ALSO OUT: writes the manual
// page of PROGRAM from what `PROGRAM --help` prints, so the two say the same.
//
// The help text's shape: "Usage: NAME ARGS", a paragraph saying what the
// program does (its first sentence becomes the summary), a paragraph of
// options ("  --name ARG   text", continued at the text's column; lines
// indented further are kept as they are), and paragraphs that begin with a
// heading ("Exit status: ...").
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Deleter so the unique_ptr closes the popen stream with pclose, which also waits for the child
// process to finish.
struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

// Runs PROGRAM with --help through the shell, reads all of its standard output and splits it into
// lines. ok is true only when the stream opened, the command exited with status 0 and printed
// something. The name is put in single quotes so that a path with spaces stays one word.
std::vector<std::string> helpLines(const std::string& program, bool* ok) {
  const std::string command = "'" + program + "' --help";
  std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::string text;
  if (pipe) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
  }
  *ok = pipe && pclose(pipe.release()) == 0 && !text.empty();
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each newline, and a last line with no newline is still kept, so a trailing
  // newline adds no extra empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Roff text: backslashes kept, a leading dot or quote not taken as a
// request, dashes that start a word as minus signs (options).
std::string roff(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash becomes \e, roff's printable backslash, so it prints instead of starting an
    // escape.
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' ||
                            text[i - 1] == '(' || text[i - 1] == '\'')) {
      // Example: "--all" becomes "\-\-all". The first dash is at position 0 and the second follows
      // a dash. A hyphen inside a word, such as "re-run", is left as a hyphen.
      out += "\\-";
    } else {
      out += c;
    }
  }
  // This is checked on the escaped text. The zero-width \& keeps a line that starts with "." or
  // "'" from being read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Number of leading spaces. A line of spaces only counts its whole length.
std::size_t indentOf(const std::string& line) {
  const std::size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

// Strips spaces only, not tabs. An all-space string gives an empty one.
std::string trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Paragraphs: runs of lines between blank ones.
std::vector<std::vector<std::string>> paragraphs(const std::vector<std::string>& lines,
                                                 std::size_t from) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> current;
  for (std::size_t i = from; i < lines.size(); ++i) {
    // Lines holding only spaces also end a paragraph. Several blank lines in a row never make an
    // empty paragraph.
    if (trim(lines[i]).empty()) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current.push_back(lines[i]);
    }
  }
  // Keeps the last paragraph when the text does not end with a blank line.
  if (!current.empty()) out.push_back(current);
  return out;
}

// Trims each line from index from onward and joins them with single spaces, so a wrapped paragraph
// becomes one line.
std::string joined(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::string text;
  for (std::size_t i = from; i < lines.size(); ++i)
    text += (text.empty() ? "" : " ") + trim(lines[i]);
  return text;
}

// Turns an options paragraph into .TP entries. column holds where the last option's text began.
// Lines indented past it go verbatim into an indented no-fill block, and other lines continue the
// description as filled text. Example: "  -o FILE   write to FILE" gives ".B \-o \fIFILE\fR", then
// "write to FILE", and sets column to 12.
void writeOptions(std::ostream& out, const std::vector<std::string>& lines) {
  std::size_t column = 0;
  bool literal = false;
  for (const std::string& line : lines) {
    const std::size_t indent = indentOf(line);
    // Only a dash in the first four columns starts a new option. A deeper dashed line is
    // continuation or literal text.
    if (line.compare(indent, 1, "-") == 0 && indent < 4) {
      if (literal) out << ".fi\n.RE\n";
      literal = false;
      // The tag ends at the first double space. A single space inside it separates the option from
      // its argument name, which is set in italics.
      const std::size_t gap = line.find("  ", indent);
      const std::string tag = trim(line.substr(indent, gap - indent));
      const std::size_t space = tag.find(' ');
      out << ".TP\n.B " << roff(tag.substr(0, space));
      if (space != std::string::npos) out << " \\fI" << roff(tag.substr(space + 1)) << "\\fR";
      out << "\n";
      // A tag with no text on its line leaves column as the previous option set it.
      if (gap == std::string::npos) continue;
      column = line.find_first_not_of(' ', gap);
      // If only spaces follow the tag, column becomes npos, and no later line counts as indented
      // past it.
      if (column != std::string::npos) out << roff(line.substr(column)) << "\n";
    } else if (indent > column) {
      // Opens the literal block once for a run of deeper lines. It is closed before the next
      // option, before the next ordinary line, or at the end.
      if (!literal) out << ".RS\n.nf\n";
      literal = true;
      // Keeps the indentation beyond two spaces past the text column. With column 12, a line
      // indented 16 keeps 2 spaces, and a line indented 13 keeps none.
      out << roff(line.substr(column + 2 <= indent ? column + 2 : indent)) << "\n";
    } else {
      if (literal) out << ".fi\n.RE\n";
      literal = false;
      out << roff(trim(line)) << "\n";
    }
  }
  // Closes a literal block still open at the end, so the next section starts in fill mode.
  if (literal) out << ".fi\n.RE\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2. Failures to read the help or to write the page exit with
  // 1.
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s PROGRAM SECTION DATE VERSION SEE-ALSO OUT\n", argv[0]);
    return 2;
  }
  const std::string section = argv[2], date = argv[3], version = argv[4], seeAlso = argv[5];
  bool ok = false;
  const std::vector<std::string> lines = helpLines(argv[1], &ok);
  const std::string usage = "Usage: ";
  // lines[0] exists whenever ok is true, because ok requires non-empty output. rfind at 0 tests
  // for the prefix.
  if (!ok || lines[0].rfind(usage, 0) != 0) {
    std::fprintf(stderr, "%s: %s --help did not print a usage line\n", argv[0], argv[1]);
    return 1;
  }
  const std::string synopsis = lines[0].substr(usage.size());
  // The name is the synopsis up to its first space. The rest becomes the SYNOPSIS arguments.
  const std::string name = synopsis.substr(0, synopsis.find(' '));
  // Starts after the usage line. The first paragraph is the description, and later ones are
  // options or headed sections.
  const std::vector<std::vector<std::string>> parts = paragraphs(lines, 1);
  if (parts.empty()) {
    std::fprintf(stderr, "%s: %s --help says nothing about what it does\n", argv[0], argv[1]);
    return 1;
  }
  const std::string about = joined(parts[0]);
  std::string summary = about.substr(0, about.find_first_of(".:"));
  if (summary.empty()) {
    std::fprintf(stderr, "%s: %s --help does not start by saying what it does\n", argv[0], argv[1]);
    return 1;
  }
  summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));

  std::ostringstream out;
  // The .TH fields are the upper-cased name, the section, the date, a source string with the
  // version, and a manual title: "Games" for section 6 and "User Commands" for any other section.
  out << ".TH " << upper(name) << " " << section << " \"" << date << "\" \"zanfir " << version
      << "\" \"" << (section == "6" ? "Games" : "User Commands") << "\"\n";
  out << ".SH NAME\n" << roff(name) << " \\- " << roff(summary) << "\n";
  out << ".SH SYNOPSIS\n.B " << roff(name) << "\n"
      << roff(synopsis.substr(std::min(synopsis.size(), name.size() + 1))) << "\n";
  out << ".SH DESCRIPTION\n" << roff(about) << "\n";
  for (std::size_t p = 1; p < parts.size(); ++p) {
    const std::vector<std::string>& part = parts[p];
    // Any later paragraph whose first line starts with a dash is options, and each such paragraph
    // writes its own OPTIONS heading.
    if (trim(part[0]).rfind("-", 0) == 0) {
      out << ".SH OPTIONS\n";
      writeOptions(out, part);
      continue;
    }
    // A heading's paragraph may hold a list ("  TERM   text") and text after it.
    std::size_t listFrom = 1;
    while (listFrom < part.size() && indentOf(part[listFrom]) == 0) ++listFrom;
    // The heading text runs up to the first indented line. The list is the run of indented lines
    // after it, and anything past the list is closing text.
    std::size_t listEnd = listFrom;
    while (listEnd < part.size() && indentOf(part[listEnd]) > 0) ++listEnd;
    const std::vector<std::string> head(part.begin(), part.begin() + static_cast<long>(listFrom));
    const std::string text = joined(head);
    const std::size_t colon = text.find(": ");
    // Only a ": " within the first 24 characters makes a heading. Otherwise the paragraph is plain
    // text under the previous section. "Exit status: zero on success" gives the heading EXIT
    // STATUS and the body "Zero on success".
    if (colon == std::string::npos || colon > 24) {
      out << ".PP\n" << roff(text) << "\n";
      continue;
    }
    std::string body = text.substr(colon + 2);
    // A sentence starts with a capital; a file name keeps its own.
    const std::string first = body.substr(0, body.find(' '));
    // The body's first letter is raised only when its first word is all letters and apostrophes.
    // "~/.config" keeps its case.
    if (std::all_of(first.begin(), first.end(), [](char c) {
          return std::isalpha(static_cast<unsigned char>(c)) || c == '\'';
        })) {
      body[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));
    }
    out << ".SH " << roff(upper(text.substr(0, colon))) << "\n" << roff(body) << "\n";
    for (std::size_t i = listFrom; i < listEnd; ++i) {
      const std::string item = trim(part[i]);
      // Each item splits at its first double space into a bold term and its text. An item with no
      // double space has a term only.
      const std::size_t gap = item.find("  ");
      out << ".TP\n.B " << roff(item.substr(0, gap)) << "\n";
      if (gap != std::string::npos) out << roff(trim(item.substr(gap))) << "\n";
    }
    // Lines after the list are joined into one new paragraph.
    if (listEnd < part.size()) {
      out << ".PP\n"
          << roff(joined(
                 std::vector<std::string>(part.begin() + static_cast<long>(listEnd), part.end())))
          << "\n";
    }
  }
  out << ".SH SEE ALSO\n";
  // SEE-ALSO is space-separated, such as "ls(1) sh(1)". This gives ".BR ls (1)," then ".BR sh
  // (1)", with the name in bold and the section in roman.
  std::istringstream refs(seeAlso);
  std::string ref, list;
  while (refs >> ref) {
    const std::size_t paren = ref.find('(');
    list += (list.empty() ? "" : ",\n") + std::string(".BR ") + roff(ref.substr(0, paren)) + " " +
            ref.substr(paren);
  }
  out << list << "\n";

  // The page is built in memory and written once. close() flushes, so the check that follows
  // covers the final write.
  std::ofstream file(argv[6], std::ios::binary);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[6]);
    return 1;
  }
  return 0;
}
