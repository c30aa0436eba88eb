import { enable_drag_regions } from '../api/desktop';
import { mount_page } from '../components/mount_page';
import { LauncherApp } from './LauncherApp';
import { follow_page_release } from './page_release';

enable_drag_regions();
follow_page_release();
mount_page(<LauncherApp />);
