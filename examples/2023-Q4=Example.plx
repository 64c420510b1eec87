<sn>Project Group</sn><si>0</si><sv></sv>
<sn>Project Edition</sn><si>0</si><sv>2023-Q4</sv>
<sn>Project Edition Date</sn><si>0</si><sv>2023-10-01</sv>
<sn>Project Code</sn><si>0</si><sv>2023-Q4=</sv>
<sn>Project Label</sn><si>0</si><sv>Example</sv>
<sn>Project File Version</sn><si>0</si><sv>2</sv>
<sn>Project Author</sn><si>0</si><sv></sv>
<sn>Frequency</sn><si>0</si><sv>2</sv>
<sn>Start Year</sn><si>0</si><sv>2020</sv>
<sn>Start Date</sn><si>0</si><sv>2020-01-01</sv>
<sn>Finish Year</sn><si>0</si><sv>2025</sv>
<sn>Finish Date</sn><si>0</si><sv>2025-12-31</sv>
<sn>Forecast Date</sn><si>0</si><sv>2024-01-01</sv>
<sn>Differential Mode</sn><si>0</si><sv>0</sv>
<sn>Base Year</sn><si>0</si><sv>2020</sv>
<sn>Price Adjustment Method</sn><si>0</si><sv>1</sv>
<sn>Calendar/Seasonal Adjustment Method</sn><si>0</si><sv>1</sv>
<sn>Resource Edition</sn><si>0</si><sid>1</sid><sv>2023-Q4</sv>
<sn>Resource Release</sn><si>0</si><sid>1</sid><sv>1899-12-30</sv>
