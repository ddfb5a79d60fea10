#pragma once
// The reformatting tool's sequence-activity steps ("or_sar", "or_scan",
// "sar_analyze", "display_sar", "sar2subsar", "sar2simpred",
// "sar2simpred2", "simple_sar_predict", "display_sar_analyze",
// "display_sar_analyze_pc", "weight2sar", "sar_weight"): the target's
// alignment is the sequence alignment, the other data set's alignment the
// activity matrix. connect_sar_steps registers the family handler.
void connect_sar_steps(void);
