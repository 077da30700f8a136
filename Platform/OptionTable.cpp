/*
 * Derives from tables of options and arguments the command-line parser, its help text, a roff
 * manual page and completion scripts for bash, zsh and fish. ParseOptions() lets Qt split the line
 * first and then hands the values to the rows' handlers. The manual and script writers take a
 * whole ManualPage and walk its tables, with small helpers for the quoting rules of each output.
 * The first table of a page is the program's own; the scripts treat tables with a name as its
 * commands.
 */
#include "OptionTable.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// The row has no handler, as ParseOptions() asks for "help" itself. It is static because Rows()
// hands out its address.
const OptionRow& HelpRow() {
    static const OptionRow row{{QStringLiteral("h"), QStringLiteral("help")},
                               QString(),
                               QStringLiteral("Show this help."),
                               {}};
    return row;
}

// Every row of a table, -h/--help first.
std::vector<const OptionRow*> Rows(const CommandTable& table) {
    // The list holds pointers into table.options, so it is valid only while the table lives and
    // its options are not added to or moved.
    std::vector<const OptionRow*> rows{&HelpRow()};
    for (const OptionRow& row : table.options)
        rows.push_back(&row);
    return rows;
}

// A hidden row still reaches the parser, which is built from Rows(); the manual and the scripts
// use this list instead.
std::vector<const OptionRow*> VisibleRows(const CommandTable& table) {
    std::vector<const OptionRow*> rows;
    for (const OptionRow* row : Rows(table))
        if (!row->hidden)
            rows.push_back(row);
    return rows;
}

void BuildParser(const CommandTable& table, QCommandLineParser& parser) {
    if (!table.description.isEmpty())
        parser.setApplicationDescription(table.description);
    for (const OptionRow* row : Rows(table)) {
        QCommandLineOption option(row->names, row->help, row->argument);
        if (row->hidden)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const ArgumentRow& argument : table.arguments)
        parser.addPositionalArgument(argument.name, argument.help, argument.syntax);
}

// Names are kept without dashes, in the rows as in Qt. One character takes one dash, a longer name
// two: "o" gives "-o", "output" gives "--output".
QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's words for what is wrong, in ours.
QString ParseError(const QCommandLineParser& parser) {
    // Unknown options are reported before other errors, all in one message: "unknown options -x,
    // --foo".
    QStringList unknown;
    for (const QString& name : parser.unknownOptionNames())
        unknown << Dashed(name);
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option%1 %2")
            .arg(unknown.size() > 1 ? QStringLiteral("s") : QString(),
                 unknown.join(QStringLiteral(", ")));
    const QString text = parser.errorText();
    // Both patterns match Qt's English wording, full stop included, and the captured part keeps
    // its dashes: "Missing value after '--output'." becomes "--output needs a value". A message in
    // other words falls through and is shown as Qt wrote it.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const auto m = missing.match(text); m.hasMatch())
        return QStringLiteral("%1 needs a value").arg(m.captured(1));
    if (const auto u = unexpected.match(text); u.hasMatch())
        return QStringLiteral("%1 takes no value").arg(u.captured(1));
    return text;
}

// The options of a row as a list of spellings: "-o", "--output".
QStringList Spellings(const OptionRow& row) {
    QStringList out;
    for (const QString& name : row.names)
        out << Dashed(name);
    return out;
}

// --- roff -------------------------------------------------------------------

// Text for a roff line: backslashes and hyphens escaped, and a leading dot or
// quote (a request to roff) made plain.
QString Roff(QString text) {
    // Backslashes go first: replaced after the hyphens, they would also hit the backslash just
    // written for "\-". So "a-b\c" becomes "a\-b\ec".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    return text;
}

// Paragraphs of help text (broken into lines for a terminal) as roff lines;
// a blank line starts a new paragraph.
QString RoffParagraphs(const QString& text) {
    QStringList out;
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    for (const QString& paragraph : paragraphs) {
        // simplified() folds the line breaks and repeated blanks of the terminal layout into
        // single spaces, so that roff fills the lines itself. A paragraph of nothing but blanks is
        // dropped, which keeps .PP from appearing twice in a row.
        QString joined = paragraph.simplified();
        if (joined.isEmpty())
            continue;
        if (!out.isEmpty())
            out << QStringLiteral(".PP");
        QString line = Roff(joined);
        // Roff takes a dot or single quote as a request only at the start of a line. Each
        // paragraph is one line here, so its first character is the one to guard; the \& in front
        // prints nothing.
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
        out << line;
    }
    // The result ends in a newline even when the text was empty. Callers append the next request
    // straight after it, and a request must start its line.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString Synopsis(const CommandTable& table) {
    QString s = QStringLiteral(".B %1\n").arg(Roff(table.usage()));
    QString rest = QStringLiteral("[options]");
    for (const ArgumentRow& a : table.arguments)
        rest += QLatin1Char(' ') + a.syntax;
    return s + Roff(rest) + QStringLiteral("\n.br\n");
}

QString RoffOptions(const CommandTable& table) {
    QString out;
    for (const OptionRow* row : VisibleRows(table)) {
        // The line after .TP is the tag, so all spellings and the value's name must stay on one
        // line: "\fB\-o\fR, \fB\-\-output\fR \fIFILE\fR". The help follows as the indented text.
        QStringList names;
        for (const QString& spelling : Spellings(*row))
            names << QStringLiteral("\\fB%1\\fR").arg(Roff(spelling));
        out += QStringLiteral(".TP\n") + names.join(QStringLiteral(", "));
        if (!row->argument.isEmpty())
            out += QStringLiteral(" \\fI%1\\fR").arg(Roff(row->argument));
        out += QLatin1Char('\n') + RoffParagraphs(row->help);
    }
    for (const ArgumentRow& a : table.arguments)
        out += QStringLiteral(".TP\n\\fI%1\\fR\n").arg(Roff(a.name)) + RoffParagraphs(a.help);
    return out;
}

QString RoffEntries(const char* section, const std::vector<ManualEntry>& entries) {
    // An empty list gives no heading either, so ManualText() can append every section without
    // asking.
    if (entries.empty())
        return {};
    QString out = QStringLiteral(".SH %1\n").arg(QLatin1String(section));
    for (const ManualEntry& e : entries)
        out += QStringLiteral(".TP\n\\fB%1\\fR\n").arg(Roff(e.term)) + RoffParagraphs(e.text);
    return out;
}

QString RoffExamples(const std::vector<ManualEntry>& examples) {
    if (examples.empty())
        return {};
    QString out = QStringLiteral(".SH EXAMPLES\n");
    // In an example the text explains and the term is the command. The term stands between .nf and
    // .fi, which keep its line breaks, and .RS and .RE, which indent it.
    for (const ManualEntry& e : examples)
        out += RoffParagraphs(e.text) + QStringLiteral(".PP\n.RS\n.nf\n") + Roff(e.term) +
               QStringLiteral("\n.fi\n.RE\n.PP\n");
    return out;
}

// --- shells -----------------------------------------------------------------

// The first sentence of a help text, on one line: what a completion menu shows.
QString ShortHelp(const QString& help) {
    // A period counts only with a blank after it, so a name like "a.jpg" does not cut the text.
    // stop + 1 keeps the period; without such a place the whole text is used.
    const QString text = help.simplified();
    const qsizetype stop = text.indexOf(QStringLiteral(". "));
    return stop < 0 ? text : text.left(stop + 1);
}

// "kestrova-cli" gives "_kestrova_cli". The scripts add endings such as _files and _presets to
// this stem to name their helper functions.
QString FunctionStem(const QString& program) {
    QString stem = program;
    stem.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QLatin1Char('_') + stem;
}

// Within single quotes the shell reads no escapes, so a quote is written by closing the string,
// adding an escaped quote and opening the string again: it's becomes 'it'\''s'.
QString BashQuote(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// compgen -W splits the list again at blanks, so no word may hold one.
QString BashWords(const QStringList& words) {
    return BashQuote(words.join(QLatin1Char(' ')));
}

// The bash statements that complete `cur` for one kind of value.
QString BashValue(const QString& stem, Completion completion, const QStringList& values) {
    switch (completion) {
    case Completion::Nothing:
        // A command that does nothing. BashTable() writes "; return" behind the result in a case
        // arm, and bash does not parse that with nothing in front.
        return QStringLiteral(":");
    case Completion::Choice:
        return QStringLiteral("COMPREPLY=($(compgen -W %1 -- \"$cur\"))").arg(BashWords(values));
    case Completion::File:
        return stem + QStringLiteral("_files");
    case Completion::Extension: {
        // The helper lower-cases the file name but not the extension it compares with, so the
        // values must be in lower case and without a dot: "jpg" finds IMG.JPG.
        QStringList quoted;
        for (const QString& v : values)
            quoted << BashQuote(v);
        return stem + QStringLiteral("_files ") + quoted.join(QLatin1Char(' '));
    }
    case Completion::Folder:
        return stem + QStringLiteral("_folders");
    case Completion::Preset:
        return stem + QStringLiteral("_presets");
    }
    return QStringLiteral(":");
}

// One table's completion: the value of the option before the cursor, an
// option, or an argument (a command for a program's own table).
QString BashTable(const QString& stem, const CommandTable& table, const QStringList& commands,
                  const QString& indent) {
    // Options with a value become arms of a case on the previous word, such as "-o|--output)
    // _kestrova_cli_files; return ;;". A switch gets no arm, since the word after it is not its
    // value.
    QString values;
    QStringList spellings;
    for (const OptionRow* row : VisibleRows(table)) {
        spellings << Spellings(*row);
        if (row->argument.isEmpty())
            continue;
        values += indent + QStringLiteral("    %1) %2; return ;;\n")
                               .arg(Spellings(*row).join(QLatin1Char('|')),
                                    BashValue(stem, row->completion, row->values));
    }
    // The order of the pieces matters: the arms come first and return, so the word after
    // "--output" is completed as its value even when it begins with a dash. Only then does a
    // leading dash mean an option.
    QString out;
    if (!values.isEmpty())
        out =
            indent + QStringLiteral("case $prev in\n") + values + indent + QStringLiteral("esac\n");
    out += indent + QStringLiteral("if [[ $cur == -* ]]; then\n");
    out +=
        indent +
        QStringLiteral("    COMPREPLY=($(compgen -W %1 -- \"$cur\"))\n").arg(BashWords(spellings));
    out += indent + QStringLiteral("    return\n") + indent + QStringLiteral("fi\n");
    // Commands take the place of the table's own arguments. Without commands the first argument's
    // kind serves every position, as the script does not count words.
    if (!commands.isEmpty())
        out += indent + BashValue(stem, Completion::Choice, commands) + QLatin1Char('\n');
    else if (!table.arguments.empty())
        out += indent +
               BashValue(stem, table.arguments.front().completion, table.arguments.front().values) +
               QLatin1Char('\n');
    return out;
}

// The helpers come first, then the function that reads the command line and calls them, and last
// the line that registers it. Each helper sets IFS to a newline, which keeps names with blanks
// whole when the output of a command is split into words.
QString BashScript(const ManualPage& page) {
    const QString stem = FunctionStem(page.program);
    QStringList commands;
    for (const CommandTable& t : page.tables)
        if (!t.name.isEmpty())
            commands << t.name;
    QString s = QStringLiteral("# bash completion for %1 (written by %1 --completion bash)\n\n")
                    .arg(page.program);
    // Files ending in one of the arguments' extensions (any file without
    // arguments), and folders to go on into.
    s += stem + QStringLiteral(
                    "_files() {\n"
                    "    local IFS=$'\\n' f e\n"
                    "    compopt -o filenames 2>/dev/null\n"
                    "    COMPREPLY+=($(compgen -d -- \"$cur\"))\n"
                    "    for f in $(compgen -f -- \"$cur\"); do\n"
                    "        [[ -d $f ]] && continue\n"
                    "        if [[ $# -eq 0 ]]; then COMPREPLY+=(\"$f\"); continue; fi\n"
                    "        for e in \"$@\"; do\n"
                    "            if [[ ${f,,} == *.\"$e\" ]]; then COMPREPLY+=(\"$f\"); break; fi\n"
                    "        done\n"
                    "    done\n"
                    "}\n\n");
    s += stem + QStringLiteral("_folders() {\n"
                               "    local IFS=$'\\n'\n"
                               "    compopt -o filenames 2>/dev/null\n"
                               "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
                               "}\n\n");
    // The store's preset names, asked of the program as typed (of the look
    // given with --look, if any).
    s += stem +
         QStringLiteral(
             "_presets() {\n"
             "    local IFS=$'\\n' name typed=${cur#[\\\"\\']} look=() i\n"
             "    for ((i = 1; i < COMP_CWORD - 1; i++)); do\n"
             "        [[ ${COMP_WORDS[i]} == --look ]] && look=(--look \"${COMP_WORDS[i+1]}\")\n"
             "    done\n"
             "    for name in $(\"$prog\" presets --names-only \"${look[@]}\" 2>/dev/null); do\n"
             "        [[ $name == \"$typed\"* ]] || continue\n"
             "        if [[ $cur == [\\\"\\']* ]]; then COMPREPLY+=(\"$name\");\n"
             "        else COMPREPLY+=(\"$(printf '%q' \"$name\")\"); fi\n"
             "    done\n"
             "}\n\n");
    // The helpers read cur and prog from this function: bash shows a function's locals to the
    // functions it calls. Renaming one here means renaming it in the helpers too.
    s += stem +
         QStringLiteral("() {\n"
                        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                        "    local prog=${COMP_WORDS[0]} cmd='' i\n");
    // A program typed by path is asked under that path. A bare name found through PATH is not an
    // executable in the current folder, so the test fails and the plain program name is used.
    s += QStringLiteral("    [[ -x $prog ]] || prog=%1\n").arg(page.program);
    // COMPREPLY is global, and the _files and _presets helpers append to it, so what an earlier
    // completion left has to go first.
    s += QStringLiteral("    COMPREPLY=()\n");
    if (commands.isEmpty()) {
        s += BashTable(stem, page.tables.front(), {}, QStringLiteral("    "));
    } else {
        // The first word before the cursor without a leading dash is taken as the command. While
        // there is none cmd stays empty, and the '' arm, the program's own table, applies.
        s += QStringLiteral("    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                            "        case ${COMP_WORDS[i]} in\n"
                            "            -*) ;;\n"
                            "            *) cmd=${COMP_WORDS[i]}; break ;;\n"
                            "        esac\n"
                            "    done\n"
                            "    case $cmd in\n");
        for (const CommandTable& t : page.tables) {
            s += QStringLiteral("    %1)\n").arg(t.name.isEmpty() ? QStringLiteral("''") : t.name);
            // Only the program's own table gets the command list. The empty list given to the
            // others makes BashTable() complete the command's argument instead.
            s += BashTable(stem, t, t.name.isEmpty() ? commands : QStringList(),
                           QStringLiteral("        "));
            s += QStringLiteral("        ;;\n");
        }
        s += QStringLiteral("    esac\n");
    }
    s += QStringLiteral("}\ncomplete -F %1 %2\n").arg(stem, page.program);
    return s;
}

QString ZshQuote(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString ZshAction(const QString& stem, Completion completion, const QStringList& values) {
    switch (completion) {
    case Completion::Nothing:
        // A lone blank tells _arguments that a value is due but that there is nothing to offer for
        // it.
        return QStringLiteral(" ");
    case Completion::Choice:
        return QLatin1Char('(') + values.join(QLatin1Char(' ')) + QLatin1Char(')');
    case Completion::File:
        return QStringLiteral("_files");
    case Completion::Extension:
        // The (#i) makes what follows ignore case, so *.(#i)(jpg|png) finds IMG.JPG as well.
        return QStringLiteral("_files -g \"*.(#i)(%1)\"").arg(values.join(QLatin1Char('|')));
    case Completion::Folder:
        return QStringLiteral("_files -/");
    case Completion::Preset:
        return stem + QStringLiteral("_presets");
    }
    return QStringLiteral(" ");
}

QString ZshDescription(const QString& help) {
    QString d = ShortHelp(help);
    // The description stands between square brackets in an _arguments specification, so a bracket
    // in the text must not end it early. Backslashes go first, or those added for the brackets
    // would be doubled.
    d.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    d.replace(QLatin1Char('['), QStringLiteral("\\["));
    d.replace(QLatin1Char(']'), QStringLiteral("\\]"));
    return d;
}

// _arguments specifications of one table.
QStringList ZshSpecs(const QString& stem, const CommandTable& table) {
    QStringList forms;
    for (const OptionRow* row : VisibleRows(table)) {
        const QStringList spellings = Spellings(*row);
        // A switch is offered once; an option with a value may be given again
        // (the parser takes every value).
        const QString exclusion = row->argument.isEmpty()
                                      ? QStringLiteral("(%1)").arg(spellings.join(QLatin1Char(' ')))
                                      : QStringLiteral("*");
        // One arg() call fills all three places at once, so a "%1" inside the help text stays as
        // it is.
        QString form =
            QStringLiteral("%1%2[%3]")
                .arg(exclusion,
                     spellings.size() == 1
                         ? spellings.front()
                         : QLatin1Char('{') + spellings.join(QLatin1Char(',')) + QLatin1Char('}'),
                     ZshDescription(row->help));
        // The braces list the spellings, so they stay outside the quotes.
        const qsizetype open = exclusion.size();
        // Cuts the form in three. From *{-o,--output}[Write here.] with open = 1 and bracket = 14
        // come the quoted '*', the bare {-o,--output}, which zsh expands into one specification
        // per spelling, and the rest, which is quoted once the value's name and action are added:
        // '[Write here.]:FILE:_files'.
        const qsizetype bracket = form.indexOf(QLatin1Char('['), open);
        QString quoted = ZshQuote(form.left(open)) + form.mid(open, bracket - open);
        QString rest = form.mid(bracket);
        if (!row->argument.isEmpty())
            rest += QLatin1Char(':') + row->argument + QLatin1Char(':') +
                    ZshAction(stem, row->completion, row->values);
        forms << quoted + ZshQuote(rest);
    }
    // Single arguments are numbered from 1. One whose syntax holds "..." takes the "*" form for
    // all remaining words and uses up no number.
    int position = 1;
    for (const ArgumentRow& a : table.arguments) {
        const bool many = a.syntax.contains(QStringLiteral("..."));
        const QString lead = many ? QStringLiteral("*") : QString::number(position++);
        forms << ZshQuote(lead + QLatin1Char(':') + a.name + QLatin1Char(':') +
                          ZshAction(stem, a.completion, a.values));
    }
    return forms;
}

QString ZshScript(const ManualPage& page) {
    const QString stem = FunctionStem(page.program);
    QString s = QStringLiteral("#compdef %1\n# zsh completion for %1 (written by %1 --completion "
                               "zsh)\n\n")
                    .arg(page.program);
    // Without --look the array stays empty, and an empty array left unquoted adds no word to the
    // command. The (@f) splits the answer at newlines only, so preset names with blanks stay
    // whole.
    s += stem +
         QStringLiteral("_presets() {\n"
                        "    local -a names look\n"
                        "    local i=${words[(I)--look]}\n"
                        "    (( i )) && look=(--look \"${words[i+1]}\")\n"
                        "    names=(\"${(@f)$(\"$_kestrova_program\" presets --names-only $look "
                        "2>/dev/null)}\")\n"
                        "    compadd -a names\n"
                        "}\n\n");
    // The program's word is saved before _arguments runs: in the argument state below words is cut
    // down to start at the command, and words[1] is then no longer the program. The _presets
    // helper sees this local when it is called from here.
    s += stem + QStringLiteral("() {\n"
                               "    local _kestrova_program=${words[1]}\n");
    s += QStringLiteral("    [[ -x $_kestrova_program ]] || _kestrova_program=%1\n")
             .arg(page.program);
    const CommandTable& own = page.tables.front();
    if (page.tables.size() == 1) {
        s += QStringLiteral("    _arguments -s \\\n        ") +
             ZshSpecs(stem, own).join(QStringLiteral(" \\\n        ")) + QLatin1Char('\n');
    } else {
        s += QStringLiteral("    local curcontext=$curcontext state line\n"
                            "    local -a commands\n"
                            "    commands=(\n");
        // _describe takes each entry as name:description, so colons within the summary are
        // escaped.
        for (const CommandTable& t : page.tables)
            if (!t.name.isEmpty())
                s += QStringLiteral("        %1\n")
                         .arg(ZshQuote(t.name + QLatin1Char(':') +
                                       ShortHelp(t.summary).replace(QLatin1Char(':'),
                                                                    QStringLiteral("\\:"))));
        s += QStringLiteral("    )\n    _arguments -C \\\n        ");
        QStringList forms;
        for (const OptionRow* row : VisibleRows(own)) {
            const QStringList spellings = Spellings(*row);
            // The exclusion "(- *)" stops offering other options and arguments once one of the
            // program's own options is given.
            forms << ZshQuote(QStringLiteral("(- *)")) +
                         (spellings.size() == 1
                              ? spellings.front()
                              : QLatin1Char('{') + spellings.join(QLatin1Char(',')) +
                                    QLatin1Char('}')) +
                         ZshQuote(QLatin1Char('[') + ZshDescription(row->help) + QLatin1Char(']'));
        }
        // The first word is the command; both lines only set a state, which the case below acts
        // on. The double colon in the second narrows words to the command and what follows, so
        // $words[1] there picks the command's table.
        forms << ZshQuote(QStringLiteral("1:command:->command"))
              << ZshQuote(QStringLiteral("*::argument:->argument"));
        s += forms.join(QStringLiteral(" \\\n        ")) + QLatin1Char('\n');
        s += QStringLiteral("    case $state in\n"
                            "    command) _describe -t commands command commands ;;\n"
                            "    argument)\n"
                            "        case $words[1] in\n");
        for (const CommandTable& t : page.tables) {
            if (t.name.isEmpty())
                continue;
            s += QStringLiteral("        %1) _arguments -s \\\n                ").arg(t.name) +
                 ZshSpecs(stem, t).join(QStringLiteral(" \\\n                ")) +
                 QStringLiteral(" ;;\n");
        }
        s += QStringLiteral("        esac ;;\n    esac\n");
    }
    // Zsh loads a #compdef file as a function on first use. That first run only defines the
    // functions above, so the call at the end is what completes anything then.
    s += QStringLiteral("}\n\n%1 \"$@\"\n").arg(stem);
    return s;
}

QString FishQuote(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The complete flags that offer one kind of value.
QString FishValue(const QString& stem, Completion completion, const QStringList& values) {
    // With -x an option demands a value and offers no file names; -r -F demands one and does offer
    // them.
    switch (completion) {
    case Completion::Nothing:
        return QStringLiteral("-x");
    case Completion::Choice:
        return QStringLiteral("-x -a %1").arg(FishQuote(values.join(QLatin1Char(' '))));
    case Completion::File:
        return QStringLiteral("-r -F");
    case Completion::Extension:
        // The call in parentheses is quoted, so fish runs the helper when the user completes a
        // word, not when the script is loaded.
        return QStringLiteral("-x -a %1")
            .arg(FishQuote(
                QStringLiteral("(%1_files %2)").arg(stem, values.join(QLatin1Char(' ')))));
    case Completion::Folder:
        return QStringLiteral("-x -a '(__fish_complete_directories)'");
    case Completion::Preset:
        return QStringLiteral("-x -a '(%1_presets)'").arg(stem);
    }
    return QStringLiteral("-x");
}

QString FishTable(const QString& stem, const QString& program, const CommandTable& table,
                  const QString& condition) {
    QString s;
    // condition is either empty or starts with its own blank, as it is joined directly to the
    // program's name.
    const QString head = QStringLiteral("complete -c %1%2").arg(program, condition);
    for (const OptionRow* row : VisibleRows(table)) {
        QString line = head;
        // Fish takes the bare names, "-s o -l output", and not the dashed spellings the other
        // shells get.
        for (const QString& name : row->names)
            line += (name.size() == 1 ? QStringLiteral(" -s ") : QStringLiteral(" -l ")) + name;
        if (!row->argument.isEmpty())
            line += QLatin1Char(' ') + FishValue(stem, row->completion, row->values);
        s += line + QStringLiteral(" -d ") + FishQuote(ShortHelp(row->help)) + QLatin1Char('\n');
    }
    // As in bash, the first argument's kind stands for every position. A kind of Nothing writes no
    // line.
    if (!table.arguments.empty() && table.arguments.front().completion != Completion::Nothing)
        s += head + QLatin1Char(' ') +
             FishValue(stem, table.arguments.front().completion, table.arguments.front().values) +
             QLatin1Char('\n');
    return s;
}

QString FishScript(const ManualPage& page) {
    // Swaps the single underscore in front for two: "_kestrova_cli" becomes "__kestrova_cli".
    const QString stem = FunctionStem(page.program).mid(1).prepend(QStringLiteral("__"));
    QString s = QStringLiteral("# fish completion for %1 (written by %1 --completion fish)\n\n")
                    .arg(page.program);
    // The look is the word behind --look. In "kestrova-cli render --look x" contains answers 3, as
    // fish counts from 1, and word 4 is taken; without --look the list stays empty and adds
    // nothing to the call.
    s += QStringLiteral(
             "function %1_presets\n"
             "    set -l line (commandline -opc)\n"
             "    set -l look\n"
             "    set -l i (contains -i -- --look $line)\n"
             "    and set look --look $line[(math $i + 1)]\n"
             "    set -l program $line[1]\n"
             "    test -x \"$program\"; or set program %2\n"
             "    command -q $program; and $program presets --names-only $look 2>/dev/null\n"
             "end\n\n"
             "# Folders, and the files ending in one of the extensions given.\n"
             "function %1_files\n"
             "    set -l token (commandline -ct)\n"
             "    for f in $token*\n"
             "        if test -d $f\n"
             "            echo $f/\n"
             "            continue\n"
             "        end\n"
             "        set -l lower (string lower -- $f)\n"
             "        for e in $argv\n"
             "            if string match -q -- \"*.$e\" $lower\n"
             "                echo $f\n"
             "                break\n"
             "            end\n"
             "        end\n"
             "    end\n"
             "end\n\n")
             .arg(stem, page.program);
    // Switches file names off for the whole program; options and arguments of kind File turn them
    // on again with -F.
    s += QStringLiteral("complete -c %1 -f\n").arg(page.program);
    if (page.tables.size() == 1)
        return s + FishTable(stem, page.program, page.tables.front(), QString());
    // The program's own options are offered only until a command has been typed. The conditions
    // written below then select that command's table.
    s += FishTable(stem, page.program, page.tables.front(),
                   QStringLiteral(" -n __fish_use_subcommand"));
    for (const CommandTable& t : page.tables) {
        if (t.name.isEmpty())
            continue;
        s += QStringLiteral("complete -c %1 -n __fish_use_subcommand -x -a %2 -d %3\n")
                 .arg(page.program, t.name, FishQuote(ShortHelp(t.summary)));
    }
    for (const CommandTable& t : page.tables) {
        if (t.name.isEmpty())
            continue;
        s += FishTable(stem, page.program, t,
                       QStringLiteral(" -n '__fish_seen_subcommand_from %1'").arg(t.name));
    }
    return s;
}

} // namespace

QString CommandTable::usage() const {
    return name.isEmpty() ? program : program + QLatin1Char(' ') + name;
}

// Needs the program's name as the first of the arguments, because Qt skips that one. A line Qt
// cannot parse ends here with an error, before any handler has run and even if it asks for help.
ParsedLine ParseOptions(const CommandTable& table, const QStringList& arguments) {
    ParsedLine result;
    QCommandLineParser parser;
    BuildParser(table, parser);
    if (!parser.parse(arguments)) {
        result.error = ParseError(parser);
        return result;
    }
    result.ok = true;
    // Help wins over the other options: no handler runs, so whatever they would set stays
    // untouched.
    if (parser.isSet(QStringLiteral("help"))) {
        result.help = true;
        return result;
    }
    // Handlers run in the order of the table, not of the command line; the values of one option
    // come in the order they were given.
    for (const OptionRow& row : table.options) {
        // Qt answers the same for every spelling of an option, so one name will do. A row must
        // have at least one.
        const QString& name = row.names.back();
        if (!parser.isSet(name))
            continue;
        // A switch gets a single call with a null string, however often it was given.
        const QStringList values =
            row.argument.isEmpty() ? QStringList{QString()} : parser.values(name);
        for (const QString& value : values) {
            QString error;
            if (row.handle && !row.handle(value, &error)) {
                // The first refusal ends the run with its message. What earlier handlers have set
                // is not undone.
                result.ok = false;
                result.error = error;
                return result;
            }
        }
    }
    result.arguments = parser.positionalArguments();
    return result;
}

// The handler keeps a reference, so flag must outlive every row that holds it. Nothing here sets
// it to false: the caller gives it its starting value.
OptionRow::Handler Switch(bool& flag) {
    return [&flag](const QString&, QString*) {
        flag = true;
        return true;
    };
}

OptionRow ManualOption(bool& flag) {
    return {{QStringLiteral("man")},
            QString(),
            QStringLiteral("Write the manual page (roff) to standard output."),
            Switch(flag),
            Completion::Nothing,
            {},
            true};
}

OptionRow CompletionOption(QString& shell) {
    // Serves both as the check in the handler and as the choices offered for completion. The
    // handler keeps a copy, since this list ends with the function, but only refers to the
    // caller's shell, which must outlive the row.
    const QStringList shells = {QStringLiteral("bash"), QStringLiteral("zsh"),
                                QStringLiteral("fish")};
    return {
        {QStringLiteral("completion")},
        QStringLiteral("SHELL"),
        QStringLiteral("Write the completion script for bash, zsh or fish."),
        [&shell, shells](const QString& value, QString* error) {
            shell = value;
            if (shells.contains(value))
                return true;
            *error =
                QStringLiteral("--completion: no script for \"%1\" (bash, zsh or fish)").arg(value);
            return false;
        },
        Completion::Choice,
        shells,
        true};
}

QString HelpText(const CommandTable& table) {
    QCommandLineParser parser;
    BuildParser(table, parser);
    // The usage line names the command as typed ("kestrova-cli render"),
    // not the executable's path.
    QString text = parser.helpText();
    // The name sits between "Usage: ", 7 characters long, and " [options]", so end - 7 is its
    // length. Help text of another shape, as in a translation, is left as it is.
    const qsizetype end = text.indexOf(QLatin1String(" [options]"));
    if (text.startsWith(QLatin1String("Usage: ")) && end > 7)
        text.replace(7, end - 7, table.usage());
    return text;
}

QString ManualText(const ManualPage& page) {
    // The empty third field stands where the date goes. .nh and .ad l switch off hyphenation and
    // the stretching of lines to the right margin.
    QString s = QStringLiteral(".TH %1 1 \"\" %2 \"User Commands\"\n.nh\n.ad l\n")
                    .arg(Roff(page.program.toUpper()),
                         QLatin1Char('"') + Roff(page.version) + QLatin1Char('"'));
    s += QStringLiteral(".SH NAME\n%1 \\- %2\n").arg(Roff(page.program), Roff(page.title));
    s += QStringLiteral(".SH SYNOPSIS\n");
    for (const CommandTable& t : page.tables)
        s += Synopsis(t);
    s += QStringLiteral(".SH DESCRIPTION\n") + RoffParagraphs(page.description);
    // The page must have at least one table.
    const CommandTable& own = page.tables.front();
    if (!own.description.isEmpty())
        s += QStringLiteral(".PP\n") + RoffParagraphs(own.description);
    s += QStringLiteral(".SH OPTIONS\n") + RoffOptions(own);
    if (page.tables.size() > 1) {
        s += QStringLiteral(".SH COMMANDS\n");
        // Starts at 1, as table 0 has just been written under OPTIONS.
        for (size_t i = 1; i < page.tables.size(); ++i) {
            const CommandTable& t = page.tables[i];
            s += QStringLiteral(".SS %1\n").arg(Roff(t.usage()));
            s += RoffParagraphs(t.description.isEmpty() ? t.summary : t.description);
            s += RoffOptions(t);
        }
    }
    s += RoffEntries("EXIT STATUS", page.exitStatus);
    s += RoffEntries("ENVIRONMENT", page.environment);
    s += RoffEntries("FILES", page.files);
    s += RoffExamples(page.examples);
    if (!page.seeAlso.isEmpty()) {
        QStringList refs;
        for (const QString& ref : page.seeAlso) {
            // Each reference is written as name(section): "bash(1)" becomes ".BR bash (1)", bold
            // name and plain section. .BR sets its arguments without blanks between them, so the
            // comma joined on below ends up right behind the section.
            const qsizetype paren = ref.indexOf(QLatin1Char('('));
            refs << QStringLiteral(".BR %1 %2").arg(Roff(ref.left(paren)), ref.mid(paren));
        }
        s += QStringLiteral(".SH SEE ALSO\n") + refs.join(QStringLiteral(" ,\n")) +
             QLatin1Char('\n');
    }
    return s;
}

QString CompletionScript(const ManualPage& page, const QString& shell) {
    // The script writers take the first table unasked, so a page without tables is turned away
    // here. An unknown shell gets the same null string.
    if (page.tables.empty())
        return {};
    if (shell == QLatin1String("bash"))
        return BashScript(page);
    if (shell == QLatin1String("zsh"))
        return ZshScript(page);
    if (shell == QLatin1String("fish"))
        return FishScript(page);
    return {};
}
