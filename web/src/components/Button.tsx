// The launcher's buttons, in the theme's variants and sizes, with a small lift and press.
import { motion, type HTMLMotionProps } from 'motion/react';

export type ButtonVariant = 'default' | 'primary' | 'light' | 'danger';
export type ButtonSize = 'sm' | 'md' | 'xl';

export interface ButtonProps extends HTMLMotionProps<'button'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  sheen?: boolean;
}

const PRESS_SPRING = { type: 'spring', stiffness: 500, damping: 30, mass: 0.6 } as const;

export function class_names(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

export function Button({ variant = 'default', size = 'md', sheen = false, disabled, className, type, ...rest }: ButtonProps) {
  return (
    <motion.button
      type={type ?? 'button'}
      disabled={disabled}
      className={class_names(
        'btn',
        variant !== 'default' && `btn-${variant}`,
        size !== 'md' && `btn-${size}`,
        sheen && 'btn-sheen',
        className,
      )}
      whileHover={disabled ? undefined : { y: -1.5 }}
      whileTap={disabled ? undefined : { scale: 0.96, y: 1 }}
      transition={PRESS_SPRING}
      {...rest}
    />
  );
}
