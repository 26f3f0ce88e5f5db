# Lets Doxygen read the headers' plain comments, so that the headers need no markup of their own.
# Doxygen runs it on every header it reads (INPUT_FILTER) and reads what it prints:
#   - the comment that opens a file documents the file;
#   - a comment on lines of its own documents the declaration right below it, and with it the
#     one-line declarations that follow without a blank line between when they are overloads of
#     the same name, or operators after an operator ("Records compare by totalMilliseconds."
#     over the six comparisons; operators with bodies of several lines up to a blank line); any
#     other declaration there has a comment of its own;
#   - a comment after a declaration, on the same line, documents that declaration, and the
#     one-line overloads of the same name right after it;
#   - a comment with a blank line after it documents nothing;
#   - code in a comment, indented by three spaces or more after the //, is shown as code, and a
#     list ("//   - ...", continued further indented) as a list.
# Only comments change, and every line stays where it was, so Doxygen's messages name the
# header's own line numbers.

function is_comment(line) { return line ~ /^[ \t]*\/\/([^\/]|$)/ }

# A declaration on one line: it ends with ; or with a body closed on the same line.
function is_one_line(line, code) {
    code = line
    sub(/[ \t]*\/\/.*$/, "", code)
    if (code ~ /^[ \t]*$/ || code ~ /^[ \t]*[}#]/ || code ~ /^[ \t]*(public|protected|private):/)
        return 0
    return (code ~ /;[ \t]*$/ || code ~ /}[ \t]*;?[ \t]*$/) && gsub(/{/, "{", code) == gsub(/}/, "}", code)
}

# The name a one-line declaration declares: "operator" for every operator.
function declared_name(line, code) {
    code = line
    sub(/[ \t]*\/\/.*$/, "", code)
    if (code ~ /operator[^A-Za-z_0-9]/) return "operator"
    if (!match(code, /[A-Za-z_~][A-Za-z_0-9]*[ \t]*\(/)) return ""
    code = substr(code, RSTART, RLENGTH)
    sub(/[ \t]*\($/, "", code)
    return code
}

# Whether `line` belongs to the group that `first` opens; a line with its own comment does not.
function same_group(first, line) {
    return is_one_line(line) && line !~ /\/\// && declared_name(line) != "" &&
           declared_name(line) == declared_name(first)
}

# "int x;  // what x is" becomes "int x;  ///< what x is", and so for "#define X 1  // what".
function trailing_doc(line) {
    if (line !~ /^[ \t]*(\/\/|})/ && (match(line, /[;{},)][ \t]*\/\/ /) || match(line, /^#define [A-Z_0-9]+ .*[^ \t][ \t]+\/\/ /)))
        line = substr(line, 1, RSTART + RLENGTH - 4) "///< " substr(line, RSTART + RLENGTH)
    return line
}

# Marks the comment lines that hold code (code[i]), apart from lists and their continuations.
function mark_code(i, in_list) {
    for (i = 1; i <= count; i++) {
        if (!is_comment(lines[i])) { in_list = 0; continue }
        if (lines[i] ~ /\/\/   [-*] /) in_list = 1
        else if (!(in_list && lines[i] ~ /\/\/     /)) in_list = 0
        code[i] = !in_list && lines[i] ~ /\/\/   /
    }
}

# Comment line i as documentation, opening and closing its code with @code and @endcode.
function as_doc(i, line) {
    line = lines[i]
    sub(/\/\//, "///", line)
    if (code[i] && !code[i - 1] && !is_comment(lines[i - 1])) sub(/\/\/\//, "/// @code", line)
    if (!code[i] && code[i + 1]) line = line " @code"
    if (code[i] && !code[i + 1]) line = line " @endcode"
    return line
}

{ lines[++count] = $0 }

END {
    mark_code()
    i = 1
    if (is_comment(lines[1])) {
        # The file's own comment; the command that says so shares its last line.
        for (; i <= count && is_comment(lines[i]); i++)
            print as_doc(i) (is_comment(lines[i + 1]) ? "" : " @file")
    }
    for (; i <= count; i++) {
        if (!is_comment(lines[i])) {
            if (is_one_line(lines[i]) && trailing_doc(lines[i]) != lines[i] && i < count && same_group(lines[i], lines[i + 1])) {
                # Overloads after a declaration with its own comment share that comment.
                documented = trailing_doc(lines[i])
                match(documented, /^[ \t]*/)
                print substr(documented, 1, RLENGTH) "/**@{*/ " substr(documented, RLENGTH + 1)
                for (first = lines[i++]; i <= count && same_group(first, lines[i]); i++)
                    print lines[i] (i + 1 > count || !same_group(first, lines[i + 1]) ? "  ///@}" : "")
                i--
                continue
            }
            print trailing_doc(lines[i])
            continue
        }
        for (end = i; end <= count && is_comment(lines[end]); end++) {}
        next_line = lines[end]
        documents = end <= count && next_line !~ /^[ \t]*$/ && (next_line !~ /^[ \t]*#/ || next_line ~ /^#define /)
        group = documents && is_one_line(next_line) && end < count && same_group(next_line, lines[end + 1])
        if (documents && !group && declared_name(next_line) == "operator") {
            # A run of operators, bodies of several lines included, up to a blank line.
            for (stop = end; stop < count && lines[stop + 1] !~ /^[ \t]*$/ && !is_comment(lines[stop + 1]) && lines[stop + 1] !~ /^[ \t]*(public|protected|private):/ && lines[stop + 1] !~ /^[ \t]*};/; stop++) {}
            if (stop > end && lines[stop] !~ /\/\//) {
                for (; i < end; i++) print as_doc(i) (i == end - 1 ? " @{" : "")
                for (; i < stop; i++) print trailing_doc(lines[i])
                print lines[stop] "  ///@}"
                continue
            }
        }
        for (; i < end; i++) {
            text = documents ? as_doc(i) : lines[i]
            print (group && i == end - 1 ? text " @{" : text)
        }
        if (!group) { i = end - 1; continue }
        for (first = lines[i]; i <= count && same_group(first, lines[i]); i++)
            print trailing_doc(lines[i]) (i + 1 > count || !same_group(first, lines[i + 1]) ? "  ///@}" : "")
        i--
    }
}
