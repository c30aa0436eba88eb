import { enable_drag_regions } from '../api/desktop';
import { mount_page } from '../components/mount_page';
import { LauncherApp } from './LauncherApp';

enable_drag_regions();
mount_page(<LauncherApp />);
