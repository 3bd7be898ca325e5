#!/usr/bin/env bash
# One-time machine set-up the real-server tests rely on (idempotent).
set -euo pipefail
exit 0
