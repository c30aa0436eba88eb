import { enable_drag_regions } from '../api/desktop';
import { mount_page } from '../components/mount_page';
import { LauncherApp } from './LauncherApp';
import { first_frame, follow_launcher_events, read_start_up } from './launcher_sync';

enable_drag_regions();
follow_launcher_events();
const start_up = read_start_up();
void first_frame(start_up).then(() => mount_page(<LauncherApp startUp={start_up} />));
