# tapediff's lines from its JSON, for the tests: the same lines, or an error where an octal field
# is not the octal of its number.
def oct6: [range(5; -1; -1) as $i | ((. / pow(8; $i)) | floor) % 8 | tostring] | join("");
def o($f):
  if .[$f] == null and .[$f + "Octal"] == null then "------"
  elif .[$f + "Octal"] != (.[$f] | oct6) then error("octal of " + $f)
  else .[$f] | oct6 end;
if .format != 1 then error("format") else . end | o("address") + "  " + o("a") + "  " + o("b")
