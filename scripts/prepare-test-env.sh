#!/usr/bin/env bash
# One-time machine set-up the real-server tests rely on (idempotent).
# vsftpd logs in through PAM, so its test user must be a real Linux user whose shell is in
# /etc/shells and whose passwd home exists (vsftpd changes into it before applying local_root).
set -euo pipefail
cd "$(dirname "$0")/.."
conf=tests/support/ftp-test-user.conf
user=$(sed -n 's/^USER=//p' "$conf")
pass=$(sed -n 's/^PASSWORD=//p' "$conf")
if [ "$(id -u)" -ne 0 ]; then
  if id "$user" >/dev/null 2>&1; then exit 0; fi
  echo "prepare-test-env: run as root once to create the test user $user" >&2
  exit 0
fi
if ! id "$user" >/dev/null 2>&1; then
  useradd -m -d "/home/$user" -s /bin/bash "$user"
fi
mkdir -p "/home/$user"
chown "$user": "/home/$user"
if [ "$(getent passwd "$user" | cut -d: -f6)" != "/home/$user" ]; then
  usermod -d "/home/$user" "$user"
fi
grep -qx /bin/bash /etc/shells || echo /bin/bash >> /etc/shells
# Set the password only when it differs, so repeated runs leave /etc/shadow alone.
current=$(getent shadow "$user" | cut -d: -f2)
if [ -z "$current" ] || [ "$(/usr/bin/python3 -c 'import crypt,sys; print(crypt.crypt(sys.argv[1], sys.argv[2]))' "$pass" "$current" 2>/dev/null)" != "$current" ]; then
  printf '%s:%s\n' "$user" "$pass" | chpasswd
fi
