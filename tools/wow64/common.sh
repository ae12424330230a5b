# Shared by the scripts of tools/wow64: where the root is and how it is marked ready.
wow64_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WOW64_ROOT=${VELORA_WOW64_ROOT:-$wow64_tree/build/wow64}
WOW64_STAMP=.velora-wow64-ready
