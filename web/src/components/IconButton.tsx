// A round button that shows only an icon; its label is for screen readers and the tooltip.
import { motion, type HTMLMotionProps } from 'motion/react';
import { class_names } from './Button';

export interface IconButtonProps extends HTMLMotionProps<'button'> {
  label: string;
  danger?: boolean;
}

const PRESS_SPRING = { type: 'spring', stiffness: 600, damping: 30 } as const;

export function IconButton({ label, danger = false, className, type, title, ...rest }: IconButtonProps) {
  return (
    <motion.button
      type={type ?? 'button'}
      aria-label={label}
      title={title ?? label}
      className={class_names('icon-btn', danger && 'danger', className)}
      whileTap={rest.disabled ? undefined : { scale: 0.88 }}
      transition={PRESS_SPRING}
      {...rest}
    />
  );
}
