#!/bin/sh
# Turns the usage examples of a header's comments into one program: every run of comment lines
# indented by three blanks or more (" *   code") becomes the body of a function, and main() calls
# them in order. The examples therefore have to be valid code as they stand.
#
#   header_examples.sh K72SDK.h header_examples.c
set -eu
header=$1
output=$2
awk -v header="$(basename "$header")" '
  BEGIN {
    print "/* Generated from the usage examples in the comments of " header "; do not edit. */"
    print "#include <stdio.h>"
    print "#include \"" header "\""
    print ""
  }
  /^ \*   / {
    if (!inside) { count++; print "static void example_" count "(void) {"; inside = 1 }
    sub(/^ \*  /, "")
    print
    next
  }
  { if (inside) { print "}"; print ""; inside = 0 } }
  END {
    if (inside) print "}"
    print "int main(void) {"
    for (i = 1; i <= count; i++) print "  example_" i "();"
    print "  return 0;"
    print "}"
  }
' "$header" >"$output.tmp"
mv "$output.tmp" "$output"
