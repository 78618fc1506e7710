# tapelist --check's lines on standard error from its JSON, for the tests.
if .format != 1 then error("format") else . end
| .file as $file
| (.findings[] |
    if .kind == "checksumError" then "Checksum error, expected  \(.stored)  got  \(.computed)"
    elif .kind == "unexpectedEnd" then "Unexpected end"
    elif .kind == "dataAfterTrailer" then "data after the trailer at byte \(.offset) is not read"
    else error("kind " + .kind) end),
  (.error // empty)
| "tapelist: \($file): " + .
