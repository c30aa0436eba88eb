// The computer's memory budget for a screen: the fallback until the launcher answers.
import { useEffect, useState } from 'react';
import { FALLBACK_MEMORY_BUDGET, load_memory_budget } from '../../../api/helpers';
import type { MemoryBudget } from '../../../api/types';

export function use_memory_budget(): MemoryBudget {
  const [budget, set_budget] = useState<MemoryBudget>(FALLBACK_MEMORY_BUDGET);
  useEffect(() => {
    let mounted = true;
    load_memory_budget().then((loaded) => {
      if (mounted) set_budget(loaded);
    });
    return () => {
      mounted = false;
    };
  }, []);
  return budget;
}
