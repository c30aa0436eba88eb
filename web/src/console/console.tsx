import { enable_drag_regions } from '../api/desktop';
import { mount_page } from '../components/mount_page';
import { ConsoleWindow } from './ConsoleWindow';

enable_drag_regions();
mount_page(<ConsoleWindow />);
