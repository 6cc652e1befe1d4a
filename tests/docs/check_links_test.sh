#!/usr/bin/env bash
# .ci/check_links.sh on two small pages: it must pass every link that
# resolves (a file, a folder, a heading of this page or another, a repeated
# heading's -1, a heading with code and punctuation in it), skip links in
# code and links with a scheme, and name each broken link by file and line.
# Then the README and docs/ themselves.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pages/sub"
: > "$work/pages/figure.png"

cat > "$work/pages/index.md" <<'PAGE'
# Index

See [the other page](sub/other.md), [its options](sub/other.md#options-of-tarnwick-vcf),
[the second one](sub/other.md#options-1), [back here](#index) and ![a figure](figure.png).
[A folder](sub) and [the web](https://example.org/missing.md) and `[code](nowhere.md)`.

```
[fenced](nowhere.md)
# not a heading
```

[gone](missing.md) and [no such heading](sub/other.md#not-a-heading)
[an anchor on a picture](figure.png#top)
[reference]: sub/other.md#pooled-reads-a-genotype-file-with-pools
[broken reference]: sub/gone.md
PAGE

cat > "$work/pages/sub/other.md" <<'PAGE'
# Other

## Options of `tarnwick-vcf`

## Options

## Options

## Pooled reads (a genotype file with `[pools]=`)

Back to [the index](../index.md#index), not to [the fenced one](../index.md#not-a-heading).
PAGE

expected="pages/index.md:12: the link to missing.md names no file (pages/missing.md)
pages/index.md:12: the link to sub/other.md#not-a-heading names no heading of pages/sub/other.md
pages/index.md:13: the link to figure.png#top has an anchor, but pages/figure.png is no Markdown page
pages/index.md:15: the link to sub/gone.md names no file (pages/sub/gone.md)
pages/sub/other.md:11: the link to ../index.md#not-a-heading names no heading of pages/sub/../index.md"

status=0
found=$(cd "$work" && bash "$source_dir/.ci/check_links.sh" pages/index.md pages/sub/other.md) || status=$?
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "the checker on the broken pages: exit status $status (1 expected), output:"
  echo "$found"
  echo "expected:"
  echo "$expected"
  exit 1
fi

bash "$source_dir/.ci/check_links.sh"
