#!/usr/bin/env bash
# Holds the library's includes to its layers. A folder of src/ may include
# its own headers and those of the layers below it, never those above:
#   api -> lookup, dictfile -> index, text -> common -> platform
# (lookup needs no dictfile, text and index need only common, and platform,
# the operating system's part, needs nothing). The
# writer and parser (source/) sit beside api as clients of the file format;
# the tool (tools/) uses the public header, the loader's observer
# (api/directory_loading.h), the lookup's record table
# (lookup/record_fields.h), the host code page (text/) and source/. The
# generated key header is for the block reader and the writer alone.
#   check_layers.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}

declare -A allowed=(
  [src/common]="common platform"
  [src/platform]="platform"
  [src/text]="text common"
  [src/index]="index common"
  [src/dictfile]="dictfile index text platform common kivdict_generated"
  [src/lookup]="lookup index text common"
  [src/api]="api lookup dictfile index text platform common"
  [src/source]="source dictfile index text platform common kivdict_generated"
  [tools]="tools source text api/directory_loading.h lookup/record_fields.h"
)

status=0
for dir in "$root"/src/*/; do
  folder=src/$(basename "$dir")
  if [[ -z ${allowed[$folder]+x} ]]; then
    echo "$folder: a folder that the layer table of $0 does not know" >&2
    status=1
  fi
done

for folder in "${!allowed[@]}"; do
  while IFS= read -r file; do
    while IFS= read -r line; do
      number=${line%%:*}
      included=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
      [[ $included == kivdict/* ]] && continue           # the public headers
      [[ $included != */* ]] && continue                 # a header beside the file
      ok=0
      for permitted in ${allowed[$folder]}; do
        if [[ $included == "$permitted" || $included == "$permitted"/* ]]; then ok=1; fi
      done
      if [[ $ok == 0 ]]; then
        echo "${file#$root/}:$number: includes \"$included\", which $folder may not use" >&2
        status=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

if [[ $status == 0 ]]; then
  echo "every include of src/ and tools/ runs down the layers"
fi
exit $status
