# case_folders.sh, sourced by the checks: a scratch folder removed on exit,
# fail to note a fault, and one folder a case.
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }
case_folder() { # case_folder NAME: a fresh folder with its own home and run base
  dir="$work/$1"
  mkdir -p "$dir/home" "$dir/tmp" "$dir/out"
  export HOME="$dir/home" HOME_4_ZORVAK="$dir/home" TMP_4_ZORVAK="$dir/tmp"
  cd "$dir/out" || exit 1
}
setup() { case_folder "$1"; }
left() { find "$dir/tmp" -type f; }
