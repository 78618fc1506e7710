# tapemap's text map from its JSON, for the tests: the same lines, or an error where an octal
# field is not the octal of its number or a field is missing.
def oct6: [range(5; -1; -1) as $i | ((. / pow(8; $i)) | floor) % 8 | tostring] | join("");
def o($f): if .[$f + "Octal"] != (.[$f] | oct6) then error("octal of " + $f) else .[$f] | oct6 end;
def counted($one; $many): tostring + " " + (if . == 1 then $one else $many end);
def runs: (if length == 1 and .[0][0] == .[0][1] then "record " else "records " end)
  + (map(if .[0] == .[1] then (.[0] | tostring) else "\(.[0])-\(.[1])" end) | join(", "));
def range_: o("first") + "-" + o("last") + ", " + (.words | counted("word"; "words")) + ", "
  + (.records | runs);
def at: "record \(.record) at offset \(.offset)";
def address: if .address == null and .addressOctal == null then "" else ", address \(o("address"))" end;
def finding:
  if .kind == "countAbove" then
    "count above 27: \(at)\(address): \(.count | counted("word"; "words")); tapeshow stops there"
  elif .kind == "delimiterNot0" then
    "delimiter not 0: \(at)\(address): \(o("delimiter")); tapeshow stops there, tapejoin writes 0"
  elif .kind == "noTrailer" then
    "no trailer: \(.length | counted("zero byte"; "zero bytes")) after \(at), fewer than the 5 that end tapelist's reading"
  elif .kind == "checksumError" then
    "checksum error: \(at)\(address): stored \(o("stored")), computed \(o("computed"))"
  elif .kind == "zeroRun" then
    "zero run: \(.length) bytes at offset \(.offset) end "
    + (.tools | map(. + "'s") | join(" and ")) + " reading"
  elif .kind == "wraps" then
    "wraps: \(at)\(address), \(.words | counted("word"; "words")): past 177777 to \(o("last"))"
  elif .kind == "cutOff" then
    "cut off: \(at)\(address): \(.words) of its \(.count | counted("word"; "words"))"
  else error("kind " + .kind) end;
if .format != 1 then error("format") else . end
| (.records | counted("record"; "records")) + ", " + (.words | counted("word"; "words")),
  (.ranges[] | range_),
  (.overlaps[] | "overlap " + range_ + ": "
    + (if .differ == 0 then "no word differs" elif .differ == 1 then "1 word differs"
       else "\(.differ) words differ" end)),
  (.findings[] | finding)
