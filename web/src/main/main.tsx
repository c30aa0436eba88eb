import { enable_drag_regions } from '../api/desktop';
import { mount_page } from '../components/mount_page';
import { LauncherApp } from './LauncherApp';
import { read_start_up } from './launcher_sync';

enable_drag_regions();
// The shell answers the start-up reads from memory within milliseconds: the first render waits for them
// and draws the main screen with its modes, rather than an empty one redrawn at once.
const start_up = read_start_up();
void start_up.then(() => mount_page(<LauncherApp startUp={start_up} />));
