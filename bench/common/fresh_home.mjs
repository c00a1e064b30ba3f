// Folders of a first start: XDG folders, home and temporary folder of their
// own under `root`, and a runtime folder where no earlier start left its
// single-instance socket.
import fs from 'node:fs';
import path from 'node:path';

export function freshHome(root, name) {
  const base = fs.mkdtempSync(path.join(root, `${name}-`));
  const dirs = {
    XDG_DATA_HOME: path.join(base, 'data'),
    XDG_CONFIG_HOME: path.join(base, 'config'),
    XDG_CACHE_HOME: path.join(base, 'cache'),
    XDG_STATE_HOME: path.join(base, 'state'),
    HOME: path.join(base, 'home'),
    // What a killed program leaves in its temporary folder goes with the root.
    TMPDIR: path.join(base, 'tmp'),
    XDG_RUNTIME_DIR: path.join(base, 'run'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  return dirs;
}
